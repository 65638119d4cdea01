#include "app/setup.h"

#include <thread>

#include "account/session_end.h"
#include "app/fatal.h"
#include "app/tray.h"
#include "state/global_shortcuts.h"
#include "state/store_file.h"

namespace ruvo {

Status setup(App& app) {
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    // A missing or damaged state.json gives the defaults, silently.
    app.state = std::make_unique<AppState>(load_store(*dir / "state.json"));

    auto items = build_tray(app);
    if (!items) return fail(items.error());
    app.state->tray_items.with([&](std::optional<TrayItems>& slot) { slot = std::move(*items); });

    register_all_shortcuts(app);

    try {
        std::thread(check_session_worker, std::ref(app)).detach();
    } catch (const std::system_error&) {
        stop_program("failed to spawn thread");
    }
    return {};
}

}  // namespace ruvo
