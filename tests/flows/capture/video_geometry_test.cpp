// Where the video overlays go, in logical points.
#include <gtest/gtest.h>

#include "capture/video_geometry.h"

namespace ruvo {
namespace {

// Pixel origin and size are divided by the scale, so 2880 / 2.0 gives 1440 and -2560 / 2.0 gives
// -1280; right() is then -1280 + 1280 = 0, exactly where the main display begins.
TEST(VideoGeometry, MonitorInLogicalPoints) {
    auto main = logical_monitor(platform::Monitor{0, 0, 2880, 1800, 2.0});
    EXPECT_EQ(main.left, 0);
    EXPECT_EQ(main.width, 1440);
    EXPECT_EQ(main.height, 900);

    auto left = logical_monitor(platform::Monitor{-2560, 0, 2560, 1440, 2.0});
    EXPECT_EQ(left.left, -1280);
    EXPECT_EQ(left.top, 0);
    EXPECT_EQ(left.width, 1280);
    EXPECT_EQ(left.height, 720);
    EXPECT_EQ(left.right(), 0);
}

// The monitor's origin is added before rounding, so x is -1280 + 100.5. Halves round away from
// zero on both signs: 0.5 becomes 1 and 10.5 becomes 11, while 2.49 still rounds down to 2.
TEST(VideoGeometry, RecordingRectIsRoundedHalvesAwayFromZero) {
    const LogicalMonitor left{-1280, 0, 1280, 720};
    auto rect = recording_rect(left, Area{100.5, 0.5, 10.5, 2.49});
    EXPECT_EQ(rect.x, -1180);  // round(-1179.5)
    EXPECT_EQ(rect.y, 1);
    EXPECT_EQ(rect.width, 11);
    EXPECT_EQ(rect.height, 2);
}

struct IndicatorCase {
    const char* name;
    ScreenRect recording;
    double x;
    double y;
};

// Names each parameterised case in gtest's output instead of a byte dump.
void PrintTo(const IndicatorCase& c, std::ostream* os) { *os << c.name; }

// The indicator goes 10 below the area (200 + 150 + 10 = 360) when 10 more still fits under it.
// Otherwise it goes 46 above (700 - 46 = 654) when that leaves 30 from the top, and otherwise 10
// inside (60 + 10 = 70). x stays 10 from each edge: 1440 - 210 - 10 = 1220.
const IndicatorCase kIndicatorCases[] = {
    {"BelowTheArea", {100, 200, 300, 150}, 100, 360},
    {"AboveWhenBelowDoesNotFit", {100, 700, 300, 150}, 100, 654},
    {"InsideWhenNeitherFits", {100, 60, 300, 800}, 100, 70},
    {"BelowFitsExactly", {100, 200, 300, 644}, 100, 854},  // 200 + 644 + 56 = 900
    {"AboveFitsExactly", {100, 76, 300, 800}, 100, 30},    // 76 - 46 = 30
    {"KeptOffTheRightEdge", {1400, 200, 30, 30}, 1220, 240},
    {"KeptOffTheLeftEdge", {0, 200, 30, 30}, 10, 240},
};

class IndicatorPlace : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(IndicatorPlace, OnA1440By900Monitor) {
    const IndicatorCase& c = GetParam();
    auto rect = indicator_rect(LogicalMonitor{0, 0, 1440, 900}, c.recording);
    EXPECT_EQ(rect.x, c.x);
    EXPECT_EQ(rect.y, c.y);
    EXPECT_EQ(rect.width, 210);
    EXPECT_EQ(rect.height, 36);
}

INSTANTIATE_TEST_SUITE_P(Table, IndicatorPlace, ::testing::ValuesIn(kIndicatorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// x is held at the monitor's left plus 10 (-1280 + 10), and below the area gives 150 + 100 + 10 =
// 260.
TEST(VideoGeometry, IndicatorOnAMonitorLeftOfTheMainDisplay) {
    const LogicalMonitor left{-1280, 100, 1280, 720};
    auto rect = indicator_rect(left, ScreenRect{-1280, 150, 100, 100});
    EXPECT_EQ(rect.x, -1270);
    EXPECT_EQ(rect.y, 260);
    // Above the area is measured from the monitor's top, not from 0.
    rect = indicator_rect(left, ScreenRect{-1000, 170, 100, 640});
    EXPECT_EQ(rect.y, 180);  // 170 - 46 = 124 < 130: inside
}

}  // namespace
}  // namespace ruvo
