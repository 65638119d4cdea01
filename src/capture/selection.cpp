/*
 * Reads the selection page's area argument and delivers the answer through the pending selection
 * slot to the capture thread that waits on its channel.
 */
#include "capture/selection.h"

namespace ruvo {

JsonResult<std::optional<Area>> read_area_arg(const JsonValue* value) {
    if (!value || value->is_null()) return std::optional<Area>();
    static constexpr JsonFieldSpec kFields[] = {{"x"}, {"y"}, {"width"}, {"height"}};
    Area area;
    // These are in the same order as kFields, so the reader's field index picks the member to
    // fill.
    double* const targets[] = {&area.x, &area.y, &area.width, &area.height};
    JsonStatus read = read_json_struct(*value, "Area", kFields, JsonMode::Value,
                                       [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                           return assign(*targets[field], json_f64(v));
                                       });
    if (!read) return read.error();
    return std::optional<Area>(area);
}

void selection_finished(App& app, std::optional<Area> area) {
    app.state->pending_selection.with([&](std::optional<PendingSelection>& slot) {
        if (!slot) return;
        // The slot is emptied before sending, so a second answer finds nothing to reply to.
        PendingSelection pending = std::move(*slot);
        slot.reset();
        pending.reply.send(area);
    });
}

}  // namespace ruvo
