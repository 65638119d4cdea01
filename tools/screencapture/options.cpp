/*
 * Parses the tool's command line into Options, checking each value as it is read and the
 * combinations of flags once all arguments are in; the first problem ends parsing and comes back
 * as an error text with no options. Rectangle parts and video lengths go through one strict number
 * reader. to_physical turns a logical rectangle into pixels at a whole-number scale.
 */
#include "options.h"

#include "session.h"

#include <charconv>
#include <cmath>

const char* const kUsage =
    "usage: screencapture [--session x11|wayland] [-x] [-t png] [-i | -m] [-R x,y,w,h] [-v [-V seconds]] file\n"
    "  --session   the desktop to reach the screen through (else the one the\n"
    "              starting program names in RUVO_SESSION, else the session's)\n"
    "  -x          do not play sounds\n"
    "  -t png      image format (png only)\n"
    "  -i          select an area interactively (Esc or a right click cancels)\n"
    "  -m          only the main monitor\n"
    "  -R x,y,w,h  this rectangle, in logical points\n"
    "  -v          record a video\n"
    "  -V seconds  stop the video after this many seconds\n";

namespace {

// from_chars has to consume the whole text and the value must be finite, so "1.5x", an empty part,
// "+2" and "inf" all fail.
bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && std::isfinite(out);
}

// Exactly four comma-separated parts: the first three must each end at a comma and the last may
// hold none, so "1,2,3" and "1,2,3,4,5" both fail.
std::optional<LogicalRect> parse_rect(const std::string& text) {
    double v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t comma = text.find(',', start);
        if ((i < 3) != (comma != std::string::npos)) return std::nullopt;
        std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!parse_number(part, v[i])) return std::nullopt;
        start = comma + 1;
    }
    // No screen is a million points across; larger values are typing errors.
    for (double n : v)
        if (std::fabs(n) > 1e6) return std::nullopt;
    // Width and height must be above zero; x and y may be negative.
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return LogicalRect{v[0], v[1], v[2], v[3]};
}

ParsedOptions failure(std::string text) { return ParsedOptions{std::nullopt, std::move(text)}; }

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--session x11" and "--session=x11" both work, and the option may appear anywhere; a
        // name session_named does not know stops parsing.
        if (arg == "--session" || arg.starts_with("--session=")) {
            std::string name;
            if (arg != "--session") {
                name = arg.substr(std::string("--session=").size());
            } else if (i + 1 < args.size()) {
                name = args[++i];
            } else {
                return failure("option requires an argument -- session");
            }
            o.session = session_named(name);
            if (!o.session) return failure("unknown session: " + name + " (x11 or wayland)");
            continue;
        }
        // A lone "-" and anything not starting with '-' is a file name; other long options fall
        // into the flag loop and fail on '-'.
        if (arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        // Flags may be grouped ("-xi"); an option's value is the rest of its
        // argument or the next argument ("-tpng", "-t png").
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const char flag = arg[j];
            // Takes the rest of this argument, else the next one, and moves j to the end so
            // nothing after a valued flag is read as flags: "-xtpng" gives silent and png.
            auto value = [&]() -> std::optional<std::string> {
                std::string rest = arg.substr(j + 1);
                j = arg.size();
                if (!rest.empty()) return rest;
                if (i + 1 < args.size()) return args[++i];
                return std::nullopt;
            };
            switch (flag) {
                case 'x': o.silent = true; break;
                case 'i': o.interactive = true; break;
                case 'm': o.main_monitor = true; break;
                case 'v': o.video = true; break;
                case 't': {
                    auto v = value();
                    if (!v) return failure("option requires an argument -- t");
                    if (*v != "png") return failure("unsupported image format: " + *v);
                    o.type = *v;
                    break;
                }
                case 'R': {
                    auto v = value();
                    if (!v) return failure("option requires an argument -- R");
                    // A later -R replaces an earlier one.
                    o.rect = parse_rect(*v);
                    if (!o.rect) return failure("invalid rectangle: " + *v + " (expected x,y,width,height)");
                    break;
                }
                case 'V': {
                    auto v = value();
                    if (!v) return failure("option requires an argument -- V");
                    double seconds = 0;
                    // Refuses zero, negative, nan and any trailing text; the value is kept only
                    // together with -v, checked below.
                    if (!parse_number(*v, seconds) || seconds <= 0) return failure("invalid video length: " + *v);
                    o.seconds = seconds;
                    break;
                }
                default: return failure(std::string("illegal option -- ") + flag);
            }
        }
    }
    // Combinations are checked after every argument is read, so their order on the line does not
    // matter.
    if (files.size() != 1) return failure(files.empty() ? "no output file" : "exactly one output file, please");
    if (o.interactive && (o.rect || o.video)) return failure("-i cannot be combined with -R or -v");
    if (o.seconds && !o.video) return failure("-V needs -v");
    o.output = files.front();
    return ParsedOptions{o, {}};
}

// Each field is scaled and rounded on its own, halves away from zero: {10.5, 0, 100.25, 50} at
// scale 2 gives {21, 0, 201, 100}.
PixelRect to_physical(const LogicalRect& rect, int scale) {
    return PixelRect{static_cast<int>(std::lround(rect.x * scale)), static_cast<int>(std::lround(rect.y * scale)),
                     static_cast<int>(std::lround(rect.width * scale)),
                     static_cast<int>(std::lround(rect.height * scale))};
}
