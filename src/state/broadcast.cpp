#include "state/broadcast.h"

#include "state/view.h"

namespace ruvo {

namespace {

PrintedKey printed_keys(App& app) {
    return [&app](const std::string& code) { return app.shell.printed_key(code); };
}

}  // namespace

void emit_state_changed(App& app) {
    app.shell.emit_state(std::string(STATE_CHANGED), view_to_json(build_view(*app.state, printed_keys(app))));
}

void set_notice(App& app, std::string kind, std::string text) {
    app.state->notice.with([&](std::optional<Notice>& notice) { notice = Notice{std::move(kind), std::move(text)}; });
}

std::string get_view(App& app) { return view_to_json(build_view(*app.state, printed_keys(app))); }

Status dismiss_notice(App& app) {
    app.state->notice.with([](std::optional<Notice>& notice) { notice.reset(); });
    emit_state_changed(app);
    return {};
}

}  // namespace ruvo
