/*
 * Checks resolve_data_dir against the XDG base directory rules. An absolute XDG_DATA_HOME is used
 * as given; otherwise HOME/.local/share is used, and the app folder is appended either way. When
 * neither yields an absolute path, the call fails with one fixed message.
 */
#include <gtest/gtest.h>

#include "platform/gtk/data_dir.h"

namespace ruvo::platform::gtk {
namespace {

TEST(DataDir, FollowsTheXdgBaseDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Null, empty and relative XDG values all fall back to HOME, and a null HOME does not matter
    // while XDG is absolute.
    const Case cases[] = {
        {"/data", "/home/ada", "/data/app.ruvo.screenruvo"},
        {nullptr, "/home/ada", "/home/ada/.local/share/app.ruvo.screenruvo"},
        {"", "/home/ada", "/home/ada/.local/share/app.ruvo.screenruvo"},
        {"relative/data", "/home/ada", "/home/ada/.local/share/app.ruvo.screenruvo"},
        {"/data", nullptr, "/data/app.ruvo.screenruvo"},
    };
    for (const auto& c : cases) {
        auto dir = resolve_data_dir(c.xdg, c.home);
        ASSERT_TRUE(dir.ok()) << dir.error();
        EXPECT_EQ(dir->string(), c.expected);
    }
}

TEST(DataDir, FailsWhenNeitherNamesAnAbsoluteDirectory) {
    // A relative HOME counts as no HOME, so {"data", "home"} fails just like two nulls.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, nullptr}, {"", ""}, {"data", "home"}, {nullptr, ""}};
    for (const auto& [xdg, home] : cases) {
        auto dir = resolve_data_dir(xdg, home);
        ASSERT_FALSE(dir.ok());
        EXPECT_EQ(dir.error(),
                  "cannot find the data directory: neither XDG_DATA_HOME nor HOME names an absolute directory");
    }
}

}  // namespace
}  // namespace ruvo::platform::gtk
