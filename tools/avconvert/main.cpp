// avconvert: the program's stand-in for the system media converter, on ffmpeg.
// Exit 0 when the output file was written; otherwise a message on standard
// error, exit 1 and no output file.
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "convert_options.h"
#include "support/process.h"

namespace {

int failed(const std::string& text) {
    std::fprintf(stderr, "avconvert: %s\n", text.c_str());
    return 1;
}

// The source's bytes as the output: written beside it under a temporary name,
// then renamed, so a failure never leaves a cut file under the output's name.
int take_as_is(const std::string& source, const std::string& output) {
    namespace fs = std::filesystem;
    const fs::path target(output);
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary);
        return failed(output + ": " + error.message());
    }
    return 0;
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
    // A recording that already meets the preset is not encoded again: that
    // would cost seconds the user waits and gain nothing. An MP4 of nothing
    // else is the answer as it is; other files have their video copied out.
    const PresetSize size = *preset_size(o.preset);
    const auto video = probe_video(o.source);
    if (video && usable_as_is(*video, size)) return take_as_is(o.source, o.output);
    const bool copy = video && meets_preset(*video, size);
    auto status = ruvo::run_process("ffmpeg", copy ? ffmpeg_copy_args(o) : ffmpeg_args(o, size), options);
    if (!status) return failed("cannot start ffmpeg: " + status.error());
    if (!status->success()) {
        std::remove(o.output.c_str());
        return failed(status->exited ? "ffmpeg failed with exit code " + std::to_string(status->code)
                                     : "ffmpeg ended by signal " + std::to_string(status->signal));
    }
    return 0;
}
