#include "app/run.h"

#include "app/dispatcher.h"
#include "app/fatal.h"
#include "app/setup.h"
#include "app/shell_config.h"
#include "capture/finish_edit.h"
#include "capture/start_capture.h"
#include "support/file_write.h"

namespace ruvo {

void show_main_window(App& app) {
    app.shell.post([&app] {
        if (!app.shell.window_exists(MAIN_WINDOW)) return;
        // Each request is made even when the one before it failed.
        (void)app.shell.show_window(MAIN_WINDOW);
        (void)app.shell.unminimize_window(MAIN_WINDOW);
        (void)app.shell.focus_window(MAIN_WINDOW);
    });
}

Status on_run_event(App& app, platform::RunEvent event, const std::string& argument) {
    switch (event) {
        case platform::RunEvent::Reopen:
            show_main_window(app);
            return {};
        case platform::RunEvent::Capture: {
            // A key bound in the desktop's settings: the same capture as the
            // program's own shortcut. A kind this program does not know (a
            // launch of another version) starts nothing. Either way the
            // launch learns whether its capture started.
            auto mode = capture_mode_from_word(argument);
            if (!mode) return fail("unknown capture mode \"" + argument + "\"");
            return start_capture(app, *mode, CaptureSource::Shortcut);
        }
    }
    return {};
}

bool on_window_event(App& app, const std::string& label, platform::WindowEvent event) {
    if (event != platform::WindowEvent::CloseRequested) return false;
    if (label == MAIN_WINDOW) {
        (void)app.shell.hide_window(MAIN_WINDOW);
        return true;
    }
    if (label == "editor") finish_edit(app, std::nullopt);
    return false;
}

int run(App& app, const LaunchRequest& request) {
    platform::ShellHooks hooks;
    hooks.setup = [&app, capture = request.capture]() -> Status {
        if (auto s = setup(app); !s)
            stop_program("Failed to setup app: error encountered during setup hook: " + s.error());
        // This launch is the program: its own main window has just opened and
        // must not end up in the picture, as with the window's capture buttons.
        if (capture) (void)start_capture(app, *capture, CaptureSource::Window);
        return {};
    };
    hooks.on_window_event = [&app](const std::string& label, platform::WindowEvent event) {
        return on_window_event(app, label, event);
    };
    hooks.on_command = [&app](platform::Call call) { return invoke_handler(app, std::move(call)); };
    hooks.on_run_event = [&app](platform::RunEvent event, const std::string& argument) {
        return on_run_event(app, event, argument);
    };
    if (request.capture) hooks.capture_request = std::string(capture_mode_word(*request.capture));

    auto config = build_shell_config_on_large_stack();
    if (!config) stop_program(config.error());
    hooks.main_window = config->main_window;

    // The data directory holds the list of share links, the watermark and
    // the pages' storage, which the web view creates inside it as it starts
    // (with its parents, readable by all): it is made the user's alone first.
    // A failure here shows again, with its reason, where a file is saved.
    if (auto dir = app.shell.data_dir()) (void)create_private_dir(*dir);

    auto code = app.shell.run(std::move(hooks));
    if (!code) stop_program("error while building Davodo Ruvo: " + code.error());
    return *code;
}

}  // namespace ruvo
