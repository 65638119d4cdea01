#pragma once
// A screen pixel's colour, as the display tests compare them.
#include <cstdlib>
#include <ostream>

namespace ruvo::platform::gtk::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Each channel within `tolerance`: compositing may round differently.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace ruvo::platform::gtk::testing
