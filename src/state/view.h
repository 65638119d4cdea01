#pragma once
// The snapshot of AppState that the main window renders: answered by get_view
// and sent as the payload of "state-changed".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "state/notice.h"
#include "state/shortcuts.h"

namespace ruvo {

struct AccountView {
    std::string state;  // "signedIn", "signingIn" or "signedOut"
    std::string email;  // empty without a session
    std::optional<std::string> problem;

    bool operator==(const AccountView&) const = default;
};

// An Entry without its remote id.
struct HistoryItem {
    std::uint64_t id = 0;
    std::string url;
    std::string image_url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t taken_at = 0;
    bool video = false;

    bool operator==(const HistoryItem&) const = default;
};

struct View {
    std::string area_shortcut;  // labels of the effective shortcuts
    bool area_shortcut_ok = false;
    platform::ShortcutStatus area_shortcut_status = platform::ShortcutStatus::Taken;
    bool area_shortcut_chosen = false;
    std::string full_shortcut;
    bool full_shortcut_ok = false;
    platform::ShortcutStatus full_shortcut_status = platform::ShortcutStatus::Taken;
    bool full_shortcut_chosen = false;
    bool video_available = true;
    std::uint32_t video_seconds = 7;
    std::string video_shortcut;
    bool video_shortcut_ok = false;
    platform::ShortcutStatus video_shortcut_status = platform::ShortcutStatus::Taken;
    bool video_shortcut_chosen = false;
    std::string annotate_shortcut;
    bool annotate_shortcut_ok = false;
    platform::ShortcutStatus annotate_shortcut_status = platform::ShortcutStatus::Taken;
    bool annotate_shortcut_chosen = false;
    std::optional<bool> print_screen_ok;  // always none
    bool open_after = true;
    bool uploading = false;
    std::optional<Notice> notice;
    AccountView account;
    std::vector<HistoryItem> history;  // newest first

    bool operator==(const View&) const = default;
};

// Takes the store, notice, session and account-problem locks in that order,
// holds them together while copying, and releases them in reverse order. The
// caller must hold none of them.
View build_view(AppState& state, const PrintedKey& printed = {});

// Compact JSON, keys in the View's order.
std::string view_to_json(const View& view);

}  // namespace ruvo
