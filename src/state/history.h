#pragma once
// The list of recent captures and the open-after option.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "state/store.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view NOT_IN_LIST = "That capture is no longer in the list.";

// Adds a new capture at the front with the next id, dropping the oldest beyond
// HISTORY_LIMIT. The caller holds the store lock; nothing is saved or sent.
void insert_history_entry(Store& store, std::string remote_id, std::string url, std::string image_url,
                          std::uint32_t width, std::uint32_t height, std::uint64_t taken_at, bool video);

// A copy of the first entry (from the front) with this id, taken under the store lock.
std::optional<Entry> find_entry(AppState& state, std::uint64_t id);

// Command copy_link: the entry's link to the clipboard as text.
Status copy_link(App& app, std::uint64_t id);

// Command open_link: the entry's link opened in the default browser.
Status open_link(App& app, std::uint64_t id);

// Command set_open_after: stores and saves the option, then broadcasts. A
// failed save rejects with its text and keeps the new value in memory.
Status set_open_after(App& app, bool open);

// Command remove_capture lives with the account code, which it needs.

}  // namespace ruvo
