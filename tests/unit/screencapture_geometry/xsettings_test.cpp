// The X settings manager's table as the screenshot tool reads it for the
// desktop's scale: settings of every type around the one it wants, either
// byte order, and tables that are cut short or wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/xsettings_table.h"
#include "x11/xsettings.h"

namespace {

using ruvo::test::colour_setting;
using ruvo::test::integer_setting;
using ruvo::test::text_setting;
using ruvo::test::XSetting;
using ruvo::test::xsettings_table;

// The exact name looked up in every case; a longer name that merely starts the same must not
// match.
constexpr const char* kScaleSetting = "Gdk/WindowScalingFactor";

// Settings of other types placed before the wanted one must be stepped over in both byte orders.
// An absent name is a successful read with no value, not an error. A negative value comes back
// unchanged.
TEST(XSettingsTable, FindsTheIntegerAmongOtherSettings) {
    const std::vector<XSetting> around = {
        text_setting("Net/ThemeName", "Adwaita-dark"),  // 12 bytes: no padding
        text_setting("Gtk/FontName", "Cantarell 11"),
        colour_setting("Gtk/ColorScheme"),
        integer_setting("Gdk/UnscaledDPI", 98304),
    };
    // A copy with the wanted integer appended, so it sits after every other type.
    std::vector<XSetting> around_then_scale = around;
    around_then_scale.push_back(integer_setting(kScaleSetting, 3));
    struct Case {
        const char* what;
        std::vector<XSetting> settings;
        bool big_endian;
        // An empty expectation means the read succeeds but finds nothing.
        std::optional<int> found;
    } cases[] = {
        {"alone", {integer_setting(kScaleSetting, 2)}, false, 2},
        {"alone, most significant byte first", {integer_setting(kScaleSetting, 2)}, true, 2},
        {"after strings, a colour and another integer", around_then_scale, false, 3},
        {"the same, most significant byte first", around_then_scale, true, 3},
        {"absent among others", around, false, std::nullopt},
        {"a negative value comes back as it is", {integer_setting(kScaleSetting, -1)}, true, -1},
        {"a name that only starts the same", {integer_setting("Gdk/WindowScalingFactorX", 3)}, false,
         std::nullopt},
        {"no settings at all", {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The helper builds a table from the settings in the chosen byte order, and every row must
        // read without error.
        const auto read = xsettings_integer(xsettings_table(c.settings, c.big_endian), kScaleSetting);
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        EXPECT_EQ(*read, c.found) << c.what;
    }
}

TEST(XSettingsTable, RefusesTablesItCannotRead) {
    const std::string whole = xsettings_table({text_setting("Net/ThemeName", "Adwaita"),
                                               integer_setting(kScaleSetting, 2)});
    std::string no_order = whole;
    // Overwriting the first byte with 2 makes the table name no byte order, per the expected
    // error.
    no_order[0] = 2;
    std::string unknown_type = whole;
    unknown_type[12] = 9;  // the first setting's type
    struct Case {
        const char* what;
        std::string table;
        std::string name;
        // Each bad table yields a specific message, and type 9 is quoted back in it. A name found
        // with text or colour data is "not a number", unlike an absent name.
        std::string error;
    } cases[] = {
        {"empty", "", kScaleSetting, "the X settings table is cut short"},
        {"no byte order", no_order, kScaleSetting, "the X settings table names no byte order"},
        {"header only", whole.substr(0, 8), kScaleSetting, "the X settings table is cut short"},
        {"cut inside a name", whole.substr(0, 20), kScaleSetting, "the X settings table is cut short"},
        {"cut inside a string value", whole.substr(0, 40), kScaleSetting, "the X settings table is cut short"},
        {"cut before the last value", whole.substr(0, whole.size() - 1), kScaleSetting, "the X settings table is cut short"},
        {"an unknown type", unknown_type, kScaleSetting, "the X settings table holds a setting of unknown type 9"},
        {"the name holds text", whole, "Net/ThemeName", "the X setting Net/ThemeName is not a number"},
        {"the name holds a colour", xsettings_table({colour_setting(kScaleSetting)}), kScaleSetting,
         "the X setting Gdk/WindowScalingFactor is not a number"},
    };
    for (const Case& c : cases) {
        // Cuts at 0, 8, 20 and 40 bytes and one short of the end must all be reported as cut short
        // rather than misread.
        const auto read = xsettings_integer(c.table, c.name);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
    // The whole table reads, so the cuts above are what fails.
    const auto read = xsettings_integer(whole, kScaleSetting);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, 2);
}

}  // namespace
