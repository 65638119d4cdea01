#include "app/setup.h"

#include <thread>

#include "account/session_end.h"
#include "app/fatal.h"
#include "app/tray.h"
#include "state/global_shortcuts.h"
#include "state/store_file.h"
#include "support/file_write.h"
#include "watermark/design.h"

namespace ruvo {

Status setup(App& app) {
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    // Saves go through a temporary file and a rename; a crash in between leaves
    // the temporary file behind, and nothing else would ever remove it.
    remove_stale_temporaries(*dir, {STATE_JSON, WATERMARK_JSON, WATERMARK_PNG, WATERMARK_MATCHED});
    // A missing or damaged state.json gives the defaults, silently.
    app.state = std::make_unique<AppState>(load_store(*dir / STATE_JSON));

    auto items = build_tray(app);
    if (!items) return fail(items.error());
    app.state->tray_items.with([&](std::optional<TrayItems>& slot) { slot = std::move(*items); });

    register_all_shortcuts(app);
    app.shell.on_layout_change([&app] { relabel_shortcuts(app); });

    try {
        std::thread(check_session_worker, std::ref(app)).detach();
    } catch (const std::system_error&) {
        stop_program("failed to spawn thread");
    }
    return {};
}

}  // namespace ruvo
