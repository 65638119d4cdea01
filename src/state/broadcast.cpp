#include "state/broadcast.h"

#include "state/view.h"

namespace ruvo {

void emit_state_changed(App& app) {
    app.shell.emit(std::string(STATE_CHANGED), view_to_json(build_view(*app.state)));
}

void set_notice(App& app, std::string kind, std::string text) {
    app.state->notice.with([&](std::optional<Notice>& notice) { notice = Notice{std::move(kind), std::move(text)}; });
}

std::string get_view(App& app) { return view_to_json(build_view(*app.state)); }

Status dismiss_notice(App& app) {
    app.state->notice.with([](std::optional<Notice>& notice) { notice.reset(); });
    emit_state_changed(app);
    return {};
}

}  // namespace ruvo
