// avconvert: the program's stand-in for the system media converter, on ffmpeg.
// Exit 0 when the output file was written; otherwise a message on standard
// error, exit 1 and no output file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert_options.h"
#include "probe.h"
#include "support/process.h"

namespace {

int failed(const std::string& text) {
    std::fprintf(stderr, "avconvert: %s\n", text.c_str());
    return 1;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedConvert parsed = parse_convert_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "avconvert: %s\n%s", parsed.error.c_str(), kConvertUsage);
        return 1;
    }
    const ConvertOptions& o = *parsed.options;
    // The converted recording is the user's alone, as the recording was.
    umask(077);
    if (!exists(o.source)) return failed(o.source + ": no such file");
    if (!o.replace && exists(o.output)) return failed(o.output + ": already exists (use --replace)");

    ruvo::ProcessOptions options;
    options.in = ruvo::Stdio::Null;
    options.search_path = true;
    // A recording that already meets the preset is copied, in this process:
    // re-encoding it would cost seconds the user waits and gain nothing.
    const PresetSize size = *preset_size(o.preset);
    const auto video = probe_video(o.source);
    if (video && meets_preset(*video, size)) {
        auto copied = copy_video_to_mp4(o.source, o.output);
        if (!copied) return failed(copied.error());
        return 0;
    }
    auto status = ruvo::run_process("ffmpeg", ffmpeg_args(o, size), options);
    if (!status) return failed("cannot start ffmpeg: " + status.error());
    if (!status->success()) {
        std::remove(o.output.c_str());
        return failed(status->exited ? "ffmpeg failed with exit code " + std::to_string(status->code)
                                     : "ffmpeg ended by signal " + std::to_string(status->signal));
    }
    return 0;
}
