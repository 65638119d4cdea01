#pragma once
// The program's one shared state. Each part that holds data has its own mutex;
// the yes/no flags are atomics. The one lock order is store, notice, session,
// account_problem; only build_view takes more than one of them. The session
// line's mutex comes before all four: the account's token work takes it and
// then, one at a time, the session, store or account-problem lock.
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "account/session.h"
#include "capture/pending.h"
#include "platform/platform.h"
#include "state/notice.h"
#include "state/store.h"

namespace ruvo {

// Guards a value with its own mutex; with() runs a function while holding it.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return f(value_);
    }
    T copy() {
        std::lock_guard lock(mu_);
        return value_;
    }
    std::mutex& mutex() { return mu_; }
    T& unguarded() { return value_; }  // only with mutex() held

private:
    std::mutex mu_;
    T value_{};
};

// The four capture items of the tray menu, in capture-mode order: the ids by
// which the shell changes their accelerators.
struct TrayItems {
    std::array<std::string, 4> ids;    // area, full, video, annotate
    std::array<std::string, 4> texts;  // their words, without a shortcut
};

struct AppState {
    explicit AppState(Store loaded) : store(std::move(loaded)) {}

    SessionLine session_line;
    Locked<std::optional<Session>> session;
    Locked<std::optional<std::string>> account_problem;
    std::atomic<bool> signing_in{false};
    std::atomic<bool> sign_in_cancelled{false};
    Locked<std::optional<PendingSelection>> pending_selection;
    Locked<Store> store;
    Locked<std::optional<TrayItems>> tray_items;
    Locked<std::optional<Notice>> notice;
    Locked<std::optional<PendingEdit>> pending_edit;
    std::atomic<bool> busy{false};
    std::atomic<bool> uploading{false};
    // How the last registration of each slot came out (area, full, video,
    // annotate); a pending one is settled later by the desktop's answer.
    std::array<std::atomic<platform::ShortcutStatus>, 4> shortcut_status{};
    std::atomic<bool> changing_shortcuts{false};
};

}  // namespace ruvo
