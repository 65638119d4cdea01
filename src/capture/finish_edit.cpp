/*
 * Editor-page commands reach the waiting annotate flow through the pending_edit slot. finish_edit
 * empties the slot and sends the answer on its reply end, so only the first answer is delivered.
 */
#include "capture/finish_edit.h"

namespace ruvo {

void finish_edit(App& app, std::optional<Png> answer) {
    app.state->pending_edit.with([&](std::optional<PendingEdit>& slot) {
        if (!slot) return;
        PendingEdit pending = std::move(*slot);
        slot.reset();
        pending.reply.send(std::move(answer));
    });
}

Result<Png> editor_picture(App& app) {
    return app.state->pending_edit.with([](std::optional<PendingEdit>& slot) -> Result<Png> {
        if (!slot) return fail("There is no capture to annotate.");
        return slot->png;
    });
}

Status editor_done(App& app, const platform::Body& body) {
    // A body without raw bytes is refused, and the edit keeps waiting.
    if (!body.raw) return fail("The picture did not arrive.");
    finish_edit(app, body.bytes);
    return {};
}

void editor_cancelled(App& app) { finish_edit(app, std::nullopt); }

}  // namespace ruvo
