#pragma once
// Reply slots through which a page's answer reaches the waiting capture thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "support/channel.h"

namespace ruvo {

// A rectangle in the selection page's CSS pixels, origin at the overlay's top left.
struct Area {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Area&) const = default;
};

using Png = std::vector<std::uint8_t>;

struct PendingEdit {
    Channel<std::optional<Png>>::Sender reply;  // the edited PNG, or none when cancelled
    Png png;                                    // the screenshot to annotate
};

struct PendingSelection {
    Channel<std::optional<Area>>::Sender reply;
};

}  // namespace ruvo
