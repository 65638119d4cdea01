// The screenshot tool's portal requests against the stand-in portal on a
// private session bus: an answer arrives; a portal that holds the call, or
// takes the request and never answers it, fails the request once its time is
// up instead of keeping the tool (and the capture waiting on it) forever.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "portal/portal_request.h"
#include "stand_in_portal_test.h"

namespace {

class ToolPortalRequestTest : public StandInPortalTest {
protected:
    void SetUp() override {
        StandInPortalTest::SetUp();
        PortalRequest::set_timeouts_for_test(300, 300, 300);
    }

    void TearDown() override {
        PortalRequest::set_timeouts_for_test(kCallTimeoutMs, kCallTimeoutMs, kPersonTimeoutMs);
        StandInPortalTest::TearDown();
    }

    // A request the stand-in knows: opening a shortcut session.
    ruvo::Result<PortalAnswer> open_session(AnswerWait wait) {
        PortalRequest request(connection_);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request.token().c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("tool_test"));
        return request.call("org.freedesktop.portal.GlobalShortcuts", "CreateSession",
                            g_variant_new("(a{sv})", &options), wait);
    }

};

TEST_F(ToolPortalRequestTest, AnAnswerArrivesAndAnUnansweredRequestFailsInTime) {
    struct Case {
        const char* mode;  // the stand-in's option; empty: it answers
        AnswerWait wait;
        const char* error;  // empty: answered
    };
    const Case cases[] = {
        {"", AnswerWait::Desktop, ""},
        {"--silent", AnswerWait::Person, "CreateSession: the desktop portal did not answer in time"},
        {"--no-answer", AnswerWait::Desktop, "the desktop portal did not answer CreateSession in time"},
        {"--no-answer", AnswerWait::Person, "the desktop portal did not answer CreateSession in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode));
        start_portal(*c.mode == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.mode});
        auto answer = open_session(c.wait);
        if (*c.error == '\0') {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(answer->kind, PortalAnswer::Kind::Done);
            const char* handle = nullptr;
            EXPECT_TRUE(g_variant_lookup(answer->results.get(), "session_handle", "&s", &handle));
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error(), c.error);
        }
        kill(portal_, SIGTERM);
        int status = 0;
        waitpid(portal_, &status, 0);
        g_spawn_close_pid(portal_);
        portal_ = 0;
        // The next stand-in must own the name anew.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}

}  // namespace
