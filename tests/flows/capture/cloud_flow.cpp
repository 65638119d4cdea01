/*
 * Runs the development cloud once per suite, with its data in a fresh temporary folder, and points
 * each test's app at it using an email of that test's own. SetUpTestSuite has to have created the
 * cloud before SetUp asserts on it and clears its failure rules and request log. The other helpers
 * store sessions in the fake keychain or read the cloud's records and the app's state.
 */
#include "flows/capture/cloud_flow.h"

#include "account/keychain_store.h"

namespace ruvo::test {

void CloudFlow::SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-devcloud-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    cloud_data_ = pattern;
    cloud_ = std::make_unique<DevCloud>(cloud_data_);
}

void CloudFlow::TearDownTestSuite() {
    // The cloud is released before its data folder is removed.
    cloud_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(cloud_data_, ignored);
}

void CloudFlow::SetUp() {
    CaptureFlow::SetUp();
    ASSERT_TRUE(cloud_);
    cloud().reset();
    app->settings.api_base_url = cloud().url();
    app->settings.sign_in_base_url = cloud().url();
    app->settings.client_id = DEVCLOUD_CLIENT_ID;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Hashing "suite.name" gives each test its own account on the shared cloud, so my_captures
    // sees only records this test made. The same test gets the same email on every run.
    email = std::to_string(std::hash<std::string>{}(std::string(test->test_suite_name()) + "." + test->name())) +
            "@example.com";
}

nlohmann::json CloudFlow::my_captures() {
    nlohmann::json mine = nlohmann::json::array();
    for (const auto& c : cloud().captures())
        if (c.at("owner") == email) mine.push_back(c);
    return mine;
}

void CloudFlow::sign_in() { ASSERT_TRUE(save_session(keychain, cloud().mint_refresh_token(email)).ok()); }

void CloudFlow::store_rejected_session() { ASSERT_TRUE(save_session(keychain, "a-token-nobody-issued").ok()); }

void CloudFlow::prepare_account(Account account) {
    switch (account) {
        case Account::SignedOut:
            break;
        case Account::Rejected:
            store_rejected_session();
            break;
        case Account::Unreachable:
            sign_in();
            // A real session is stored, but sign-in goes to a port where, as SetUp notes, nothing
            // listens.
            app->settings.sign_in_base_url = "http://127.0.0.1:9";
            break;
        case Account::SignedIn:
            sign_in();
            break;
    }
}

std::optional<std::string> CloudFlow::stored_session() { return load_session(keychain); }

std::optional<std::string> CloudFlow::account_problem() { return app->state->account_problem.copy(); }

}  // namespace ruvo::test
