#include "app/run.h"

#include "app/dispatcher.h"
#include "app/fatal.h"
#include "app/setup.h"
#include "app/shell_config.h"
#include "capture/finish_edit.h"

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

void on_run_event(App& app, platform::RunEvent event) {
    if (event == platform::RunEvent::Reopen) show_main_window(app);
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

int run(App& app) {
    platform::ShellHooks hooks;
    hooks.setup = [&app]() -> Status {
        if (auto s = setup(app); !s)
            stop_program("Failed to setup app: error encountered during setup hook: " + s.error());
        return {};
    };
    hooks.on_window_event = [&app](const std::string& label, platform::WindowEvent event) {
        return on_window_event(app, label, event);
    };
    hooks.on_command = [&app](platform::Call call) { return invoke_handler(app, std::move(call)); };
    hooks.on_run_event = [&app](platform::RunEvent event) { on_run_event(app, event); };

    auto config = build_shell_config_on_large_stack();
    if (!config) stop_program(config.error());
    hooks.main_window = config->main_window;

    auto code = app.shell.run(std::move(hooks));
    if (!code) stop_program("error while building Davodo Ruvo: " + code.error());
    return *code;
}

}  // namespace ruvo
