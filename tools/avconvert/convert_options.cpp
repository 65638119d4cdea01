/*
 * Parses avconvert's command line into ConvertOptions, maps a preset name to its largest picture,
 * decides whether a probed video already meets that preset, and builds ffmpeg's argument lists
 * either to copy the video stream or to re-encode it. Parsing fails on the first unknown or
 * incomplete flag; its checks for the required values run only after the loop.
 */
#include "convert_options.h"

const char* const kConvertUsage =
    "usage: avconvert --preset Preset1920x1080 [--replace] --source IN --output OUT\n";

ParsedConvert parse_convert_options(const std::vector<std::string>& args) {
    ConvertOptions o;
    auto failure = [](std::string text) { return ParsedConvert{std::nullopt, std::move(text)}; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the flag's value and advances i past it, so the loop never
        // reads that value as a flag; it returns false when the flag comes last.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        // A repeated flag is accepted, and the last value given wins.
        if (arg == "--replace") {
            o.replace = true;
        } else if (arg == "--preset" || arg == "-p") {
            if (!value(o.preset)) return failure("--preset needs a value");
        } else if (arg == "--source" || arg == "-s") {
            if (!value(o.source)) return failure("--source needs a value");
        } else if (arg == "--output" || arg == "-o") {
            if (!value(o.output)) return failure("--output needs a value");
        } else {
            return failure("unknown argument: " + arg);
        }
    }
    if (o.preset.empty()) return failure("no --preset");
    // Only "Preset1920x1080" is known, so any other name fails here even when source and output
    // are set.
    if (!preset_size(o.preset)) return failure("unknown preset: " + o.preset);
    if (o.source.empty()) return failure("no --source");
    if (o.output.empty()) return failure("no --output");
    return ParsedConvert{o, {}};
}

std::optional<PresetSize> preset_size(const std::string& preset) {
    if (preset == "Preset1920x1080") return PresetSize{1920, 1080};
    return std::nullopt;
}

bool meets_preset(const VideoProbe& video, PresetSize size) {
    // Both sides must be even: 1920x1080 passes, 1280x721 fails and is re-encoded.
    return video.codec == "h264" && video.pixel_format == "yuv420p" && video.width <= size.width &&
           video.height <= size.height && video.width % 2 == 0 && video.height % 2 == 0;
}

bool usable_as_is(const VideoProbe& video, PresetSize size) {
    return video.mp4 && video.tracks == 1 && meets_preset(video, size);
}

std::vector<std::string> ffmpeg_copy_args(const ConvertOptions& o) {
    // "-n" makes ffmpeg refuse an existing output, "-y" overwrites it; "0:v:0" takes only the
    // first video stream and "-an" drops sound.
    return {"-nostdin", "-hide_banner", "-loglevel", "error", o.replace ? "-y" : "-n",
            "-i", o.source, "-map", "0:v:0", "-an", "-c:v", "copy", "-f", "mp4", o.output};
}

std::vector<std::string> ffmpeg_args(const ConvertOptions& o, PresetSize size) {
    const std::string w = std::to_string(size.width), h = std::to_string(size.height);
    return {"-nostdin", "-hide_banner", "-loglevel", "error", o.replace ? "-y" : "-n",
            "-i", o.source,
            "-map", "0:v:0", "-an",
            "-vf", "scale=w='min(" + w + ",iw)':h='min(" + h + ",ih)'" +
                       ":force_original_aspect_ratio=decrease:force_divisible_by=2",
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
            "-f", "mp4", o.output};
}
