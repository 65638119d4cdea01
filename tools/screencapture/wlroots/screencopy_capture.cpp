/*
 * The capture on a wlroots compositor through screencopy. capture_by_screencopy gives none when
 * RUVO_SCREENCAPTURE_PORTAL=1 or no screencopy manager is offered, so the caller falls back to the
 * portal; otherwise it runs one of three ways. A still and the interactive selection both compose
 * every output into one desktop picture and crop it, to -R, the main monitor, the whole desktop or
 * the area the user drags; a recording follows the one output under the middle of the wanted area.
 */
#include "screencopy_capture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "portal/desktop_picture.h"
#include "output_picture.h"
#include "png_writer.h"
#include "screencopy_client.h"
#include "screencopy_recorder.h"
#include "screens.h"
#include "portal/layer_selection.h"

namespace {

bool contains(const LogicalRect& r, double x, double y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// capture_all gives one picture per output in the order of outputs(), so the i-th picture is
// placed at the i-th output's logical box; the cursor is left out.
ruvo::Result<DesktopPicture> desktop(Screencopy& copier) {
    auto pictures = copier.capture_all(false);
    if (!pictures) return ruvo::fail(pictures.error());
    std::vector<PlacedPicture> placed;
    for (std::size_t i = 0; i < pictures->size(); ++i)
        placed.push_back(PlacedPicture{std::move((*pictures)[i]), copier.outputs()[i].logical});
    return compose_desktop(placed);
}

// -R, else -m, else none (the whole desktop).
ruvo::Result<std::optional<LogicalRect>> wanted_area(const Options& o) {
    if (o.rect) return std::optional<LogicalRect>(*o.rect);
    if (!o.main_monitor) return std::optional<LogicalRect>{};
    auto monitor = main_monitor();
    if (!monitor) return ruvo::fail("no monitor found");
    return std::optional<LogicalRect>(monitor->logical);
}

ruvo::Status still(Screencopy& copier, const Options& o) {
    auto wanted = wanted_area(o);
    if (!wanted) return ruvo::fail(wanted.error());
    auto shot = desktop(copier);
    if (!shot) return ruvo::fail(shot.error());
    // Without -R or -m the whole desktop's box is the area.
    const LogicalRect area = wanted->value_or(shot->bounds);
    const PixelRect pixels = desktop_pixels(shot->bounds, shot->picture.width, shot->picture.height, area);
    // A rectangle that does not overlap the desktop maps to an empty pixel area.
    if (pixels.width <= 0 || pixels.height <= 0) return ruvo::fail("the rectangle lies outside the screen");
    return write_png_file(o.output, shot->picture.crop(pixels));
}

ruvo::Status interactive(Screencopy& copier, const Options& o) {
    if (!layer_overlays_supported()) return ruvo::fail("the compositor offers no overlay to select an area on");
    // The picture first, so the overlay is never in it.
    auto shot = desktop(copier);
    if (!shot) return ruvo::fail(shot.error());
    auto area = select_area_on_layers(shot->picture, shot->bounds);
    if (!area) return {};  // cancelled: no file
    return write_png_file(o.output, shot->picture.crop(*area));
}

ruvo::Status video(Screencopy& copier, const Options& o) {
    auto wanted = wanted_area(o);
    if (!wanted) return ruvo::fail(wanted.error());
    // The output under the middle of the area, else the first one.
    const auto& outputs = copier.outputs();
    // Without -R or -m the recording uses the first output.
    std::size_t index = 0;
    if (*wanted) {
        const LogicalRect& w = **wanted;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (contains(outputs[i].logical, w.x + w.width / 2, w.y + w.height / 2)) index = i;
    }
    // Without a wanted area the recording covers the chosen output's whole box.
    return record_screencopy(copier, index, wanted->value_or(outputs[index].logical), o.seconds, o.output);
}

bool portal_chosen() {
    const char* value = std::getenv("RUVO_SCREENCAPTURE_PORTAL");
    // Only the exact value "1" picks the portal; any other value keeps screencopy.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

std::optional<ruvo::Status> capture_by_screencopy(const Options& o) {
    if (portal_chosen()) return std::nullopt;
    auto copier = Screencopy::connect();
    // A broken connection is a failure, but no display or no screencopy manager comes back as null
    // and is the portal's turn.
    if (!copier) return ruvo::Status(ruvo::fail(copier.error()));
    if (!*copier) return std::nullopt;
    Screencopy& c = **copier;
    return o.video ? video(c, o) : o.interactive ? interactive(c, o) : still(c, o);
}
