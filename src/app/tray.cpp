/*
 * Builds the tray icon and routes its menu clicks. build_tray gives the shell the spec with a
 * handler bound to on_tray_menu_event. It then stores each capture mode's menu id and item text in
 * TrayItems, indexed by the mode's number.
 */
#include "app/tray.h"

#include "app/run.h"
#include "capture/start_capture.h"

namespace ruvo {

platform::TraySpec tray_spec() {
    platform::TraySpec spec;
    spec.id = "main";
    spec.tooltip = "Davodo Ruvo";
    spec.menu_on_left_click = true;
    spec.menu = {
        {"area", "Capture an area", false},
        {"annotate", "Capture and annotate", false},
        {"full", "Capture the whole screen", false},
        {"video", "Record a video (" + std::to_string(VIDEO_SECONDS) + " seconds)", false},
        {"open", "Show recent captures", false},
        {"", "", true},
        {"quit", "Quit Davodo Ruvo", false},
    };
    return spec;
}

Result<TrayItems> build_tray(App& app) {
    auto built = app.shell.build_tray(tray_spec(), [&app](const std::string& id) { on_tray_menu_event(app, id); });
    if (!built) return fail(built.error());
    TrayItems items;
    // tray_spec() is called again so the menu texts can be read here.
    const platform::TraySpec spec = tray_spec();
    // Each mode's id is its word: for example, index 2 gets "video" and the text of the video
    // entry, including VIDEO_SECONDS.
    for (auto mode : ALL_CAPTURE_MODES) {
        const auto i = static_cast<std::size_t>(mode);
        items.ids[i] = std::string(capture_mode_word(mode));
        for (const auto& entry : spec.menu)
            if (entry.id == items.ids[i]) items.texts[i] = entry.text;
    }
    return items;
}

// Any other id, including the separator's empty one, matches no branch and no mode, so it does
// nothing.
void on_tray_menu_event(App& app, const std::string& id) {
    if (id == "open") {
        show_main_window(app);
    } else if (id == "quit") {
        app.shell.exit(0);
    } else if (auto mode = capture_mode_from_word(id)) {
        (void)start_capture(app, *mode, CaptureSource::Tray);
    }
}

}  // namespace ruvo
