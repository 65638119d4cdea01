/*
 * Builds the main window's View from the shared AppState under its locks and turns it into compact
 * JSON. build_view gathers one SlotView per capture mode from the store and the per-slot shortcut
 * status, then copies the notice, session state, account problem and history. With all locks
 * released, it spreads the slots into the View's flat per-slot fields. view_to_json writes those
 * fields under camel-case keys, each slot through slot_fields.
 */
#include "state/view.h"

#include <array>
#include <mutex>

#include "capture/capture_mode.h"
#include "support/json_writer.h"
#include "state/shortcuts.h"

namespace ruvo {
namespace {

struct SlotView {
    std::string label;
    // A slot starts as taken, the status that counts as not working.
    platform::ShortcutStatus status = platform::ShortcutStatus::Taken;
    bool chosen = false;
};

std::string_view status_word(platform::ShortcutStatus status) {
    switch (status) {
        case platform::ShortcutStatus::Registered: return "registered";
        case platform::ShortcutStatus::NotOffered: return "notOffered";
        case platform::ShortcutStatus::Pending: return "pending";
        case platform::ShortcutStatus::Taken: break;
    }
    // Taken falls through to here, as does any value the switch does not name.
    return "taken";
}

void key(std::string& out, std::string_view name) {
    append_json_string(out, name);
    out += ':';
}

void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

void slot_fields(std::string& out, std::string_view name, const std::string& label, bool ok,
                 platform::ShortcutStatus status, bool chosen) {
    std::string base(name);
    key(out, base);
    append_json_string(out, label);
    out += ',';
    key(out, base + "Ok");
    boolean(out, ok);
    out += ',';
    // Why a shortcut that is not ok does not work: "taken" by another app,
    // "notOffered" by the desktop, or "pending" until the desktop answers.
    key(out, base + "Status");
    append_json_string(out, status_word(status));
    out += ',';
    key(out, base + "Chosen");
    boolean(out, chosen);
    // Always ends with a comma. Every slot is followed by another key, so the JSON stays valid.
    out += ',';
}

}  // namespace

View build_view(AppState& state, const PrintedKey& printed) {
    View view;
    std::array<SlotView, 4> slots;

    // The Store reference from unguarded is only read while this lock is held, which covers the
    // history copy further down.
    std::unique_lock store_lock(state.store.mutex());
    const Store& store = state.store.unguarded();
    for (auto mode : ALL_CAPTURE_MODES) {
        auto i = static_cast<std::size_t>(mode);
        std::string effective = effective_shortcut(store, mode);
        slots[i].label = shortcut_label(effective, printed);
        // The status is an atomic load, separate from the store.
        slots[i].status = state.shortcut_status[i].load();
        // chosen compares strings, not labels. A stored "Shift+Alt+KeyS" counts as chosen even
        // though it reads like the default, while an unusable stored string falls back to the
        // default and counts as not chosen.
        slots[i].chosen = effective != default_shortcut(mode);
    }
    view.open_after = store.open_after;
    view.uploading = state.uploading.load();

    std::unique_lock notice_lock(state.notice.mutex());
    view.notice = state.notice.unguarded();

    std::unique_lock session_lock(state.session.mutex());
    if (const auto& session = state.session.unguarded()) {
        view.account.state = "signedIn";
        view.account.email = session->email;
    } else {
        // signing_in is consulted only when there is no session.
        view.account.state = state.signing_in.load() ? "signingIn" : "signedOut";
    }

    std::unique_lock problem_lock(state.account_problem.mutex());
    view.account.problem = state.account_problem.unguarded();

    // The two inner locks are released first. The history copy below still needs the store, so the
    // store lock, and the notice lock taken after it, stay held.
    problem_lock.unlock();
    session_lock.unlock();

    view.history.reserve(store.history.size());
    for (const Entry& e : store.history)
        view.history.push_back(HistoryItem{e.id, e.url, e.image_url, e.width, e.height, e.taken_at, e.video});

    notice_lock.unlock();
    store_lock.unlock();

    const auto& [area, full, video, annotate] = slots;
    view.area_shortcut = area.label;
    // Only Registered counts as ok; Pending, Taken and NotOffered all give false.
    view.area_shortcut_ok = area.status == platform::ShortcutStatus::Registered;
    view.area_shortcut_status = area.status;
    view.area_shortcut_chosen = area.chosen;
    view.full_shortcut = full.label;
    view.full_shortcut_ok = full.status == platform::ShortcutStatus::Registered;
    view.full_shortcut_status = full.status;
    view.full_shortcut_chosen = full.chosen;
    view.video_shortcut = video.label;
    view.video_shortcut_ok = video.status == platform::ShortcutStatus::Registered;
    view.video_shortcut_status = video.status;
    view.video_shortcut_chosen = video.chosen;
    view.annotate_shortcut = annotate.label;
    view.annotate_shortcut_ok = annotate.status == platform::ShortcutStatus::Registered;
    view.annotate_shortcut_status = annotate.status;
    view.annotate_shortcut_chosen = annotate.chosen;
    view.video_available = true;
    view.video_seconds = VIDEO_SECONDS;
    view.print_screen_ok = std::nullopt;
    return view;
}

std::string view_to_json(const View& v) {
    std::string out;
    // The reservation is an estimate; a longer text just grows the string.
    out.reserve(512 + v.history.size() * 192);
    out += '{';
    slot_fields(out, "areaShortcut", v.area_shortcut, v.area_shortcut_ok, v.area_shortcut_status,
                v.area_shortcut_chosen);
    slot_fields(out, "fullShortcut", v.full_shortcut, v.full_shortcut_ok, v.full_shortcut_status,
                v.full_shortcut_chosen);
    // videoAvailable and videoSeconds sit between the full and video slots, following the View's
    // field order.
    key(out, "videoAvailable");
    boolean(out, v.video_available);
    out += ',';
    key(out, "videoSeconds");
    out += std::to_string(v.video_seconds);
    out += ',';
    slot_fields(out, "videoShortcut", v.video_shortcut, v.video_shortcut_ok, v.video_shortcut_status,
                v.video_shortcut_chosen);
    slot_fields(out, "annotateShortcut", v.annotate_shortcut, v.annotate_shortcut_ok, v.annotate_shortcut_status,
                v.annotate_shortcut_chosen);
    key(out, "printScreenOk");
    if (v.print_screen_ok)
        boolean(out, *v.print_screen_ok);
    else
        out += "null";
    out += ',';
    key(out, "openAfter");
    boolean(out, v.open_after);
    out += ',';
    key(out, "uploading");
    boolean(out, v.uploading);
    out += ',';
    key(out, "notice");
    if (v.notice) {
        out += '{';
        key(out, "kind");
        append_json_string(out, v.notice->kind);
        out += ',';
        key(out, "text");
        append_json_string(out, v.notice->text);
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    key(out, "account");
    out += '{';
    key(out, "state");
    append_json_string(out, v.account.state);
    out += ',';
    key(out, "email");
    append_json_string(out, v.account.email);
    out += ',';
    key(out, "problem");
    if (v.account.problem)
        append_json_string(out, *v.account.problem);
    else
        out += "null";
    // Closes the account object and separates it from the history key.
    out += "},";
    key(out, "history");
    out += '[';
    for (std::size_t i = 0; i < v.history.size(); ++i) {
        const HistoryItem& h = v.history[i];
        // A comma goes before every item but the first.
        if (i) out += ',';
        out += '{';
        key(out, "id");
        out += std::to_string(h.id);
        out += ',';
        key(out, "url");
        append_json_string(out, h.url);
        out += ',';
        key(out, "imageUrl");
        append_json_string(out, h.image_url);
        out += ',';
        key(out, "width");
        out += std::to_string(h.width);
        out += ',';
        key(out, "height");
        out += std::to_string(h.height);
        out += ',';
        key(out, "takenAt");
        out += std::to_string(h.taken_at);
        out += ',';
        key(out, "video");
        boolean(out, h.video);
        out += '}';
    }
    // Closes the history array and then the outer object.
    out += "]}";
    return out;
}

}  // namespace ruvo
