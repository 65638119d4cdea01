#include "capture/annotate_flow.h"

#include "capture/screenshot_flow.h"
#include "capture/share_screenshot.h"
#include "support/png.h"

namespace ruvo {

namespace {

constexpr const char* UNREADABLE_EDIT = "The annotated picture could not be read.";

void drop_pending_edit(App& app) {
    // Dropping the slot closes its reply end; nobody can answer any more.
    app.state->pending_edit.with([](std::optional<PendingEdit>& slot) { slot.reset(); });
}

}  // namespace

platform::WindowOptions editor_window_options() {
    platform::WindowOptions o;
    o.label = EDITOR_WINDOW;
    o.page = "editor.html";
    o.title = "Annotate \u2013 Davodo Ruvo";
    o.width = 1100;
    o.height = 760;
    o.min_width = 640;
    o.min_height = 420;
    o.center = true;
    o.focused = true;
    return o;
}

FlowEnd run_annotate_flow(CaptureJob& job) {
    App& app = job.app;
    ScreenshotOutcome outcome = take_job_screenshot(job, false);
    if (outcome.kind != ScreenshotOutcome::Kind::Taken) return screenshot_not_taken(outcome);

    // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.

    auto channel = Channel<std::optional<Png>>::make();

    auto& reply = channel.first;

    auto& answers = channel.second;
    app.state->pending_edit.with([&](std::optional<PendingEdit>& slot) {
        slot.reset();
        slot = PendingEdit{std::move(reply), std::move(outcome.capture.png)};
    });

    if (app.shell.window_exists(EDITOR_WINDOW)) (void)app.shell.destroy_window(EDITOR_WINDOW);
    if (auto built = app.shell.build_window(editor_window_options()); !built) {
        drop_pending_edit(app);
        return FlowEnd::problem("Could not open the editor: " + built.error());
    }
    (void)app.shell.focus_window(EDITOR_WINDOW);

    // None both for a cancel and for a slot dropped without an answer.
    std::optional<Png> answer;
    if (auto received = answers.recv()) answer = std::move(*received);

    drop_pending_edit(app);
    (void)app.shell.destroy_window(EDITOR_WINDOW);

    if (!answer) return FlowEnd::cancelled();
    if (answer->size() > MAX_EDITED_PNG_BYTES) return FlowEnd::problem(UNREADABLE_EDIT);
    const auto size = png_header_size(*answer);  // also refuses fewer than 24 bytes
    if (!size) return FlowEnd::problem(UNREADABLE_EDIT);

    share_screenshot(job, Capture{std::move(*answer), size->width, size->height});
    return FlowEnd::done();
}

}  // namespace ruvo
