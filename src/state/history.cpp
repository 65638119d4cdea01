#include "state/history.h"

#include "state/broadcast.h"
#include "state/save_problem.h"
#include "state/store_file.h"
#include "support/web_link.h"

namespace ruvo {

void insert_history_entry(Store& store, std::string remote_id, std::string url, std::string image_url,
                          std::uint32_t width, std::uint32_t height, std::uint64_t taken_at, bool video) {
    store.next_id += 1;
    Entry entry{store.next_id, std::move(remote_id), std::move(url), std::move(image_url), width, height, taken_at,
                video};
    store.history.insert(store.history.begin(), std::move(entry));
    if (store.history.size() > HISTORY_LIMIT) store.history.resize(HISTORY_LIMIT);
}

std::optional<Entry> find_entry(AppState& state, std::uint64_t id) {
    return state.store.with([&](const Store& store) -> std::optional<Entry> {
        for (const Entry& e : store.history)
            if (e.id == id) return e;
        return std::nullopt;
    });
}

Status copy_link(App& app, std::uint64_t id) {
    auto entry = find_entry(*app.state, id);
    if (!entry) return fail(std::string(NOT_IN_LIST));
    return platform::call_for_status(app.shell, [&] { return app.shell.set_clipboard_text(entry->url); });
}

Status open_link(App& app, std::uint64_t id) {
    auto entry = find_entry(*app.state, id);
    if (!entry) return fail(std::string(NOT_IN_LIST));
    if (!is_web_link(entry->url)) return fail(std::string(NOT_A_WEB_LINK));
    return platform::call_for_status(app.shell, [&] { return app.shell.open_url(entry->url); });
}

Status set_open_after(App& app, bool open) {
    Status saved = app.state->store.with([&](Store& store) {
        store.open_after = open;
        return save_store(store);
    });
    if (!saved) {
        // The page drops the rejection of a checkbox; the notice is what the user sees.
        set_save_problem(app, SETTINGS_NOT_SAVED, saved.error());
        emit_state_changed(app);
        return saved;
    }
    emit_state_changed(app);
    return {};
}

}  // namespace ruvo
