#pragma once
// Removing a capture from the list of recent captures: it is deleted at the
// capture API first, on a thread of its own, and leaves the list only then.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view STILL_ONLINE =
    "Could not reach Ruvo, so the screenshot is still online. Please try again.";

// Command remove_capture: an unknown id does nothing; otherwise the worker is
// started with the entry's remote id and id, and the command answers at once.
Status remove_capture(App& app, std::uint64_t id);

// Body of the remove-capture thread. An ended session (no token, a rejected
// refresh, Unauthorized) ends the session; any other failure leaves the entry
// and sets the notice STILL_ONLINE; a deletion removes every entry with this
// id. Always broadcasts last.
void remove_capture_worker(App& app, std::string remote_id, std::uint64_t id);

}  // namespace ruvo
