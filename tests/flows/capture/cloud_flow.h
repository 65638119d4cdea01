#pragma once
// A capture run against the development cloud, started once per test suite.
#include <memory>

#include "flows/capture/devcloud.h"
#include "flows/capture/harness.h"

namespace ruvo::test {

// How the account stands when a share begins.
enum class Account { SignedOut, Rejected, Unreachable, SignedIn };

class CloudFlow : public CaptureFlow {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Stores a fresh session of the development cloud in the keychain, for an
    // account of this test's own (the cloud outlives the test).
    void sign_in();
    // The cloud's capture records of this test's account.
    nlohmann::json my_captures();
    // Stores a refresh token that the sign-in service does not know.
    void store_rejected_session();
    // Puts the account in that state: a session, one the service rejects, or
    // one whose sign-in service cannot be reached.
    void prepare_account(Account account);
    std::optional<std::string> stored_session();
    std::optional<std::string> account_problem();

    static DevCloud& cloud() { return *cloud_; }

    std::string email;

private:
    static inline std::unique_ptr<DevCloud> cloud_;
    static inline std::filesystem::path cloud_data_;
};

}  // namespace ruvo::test
