// upload_file of a 10 MB body to devcloud on 127.0.0.1, beside the curl
// command-line tool posting the same file with the same form fields to the
// same target. Prints both and the ratio (ours / curl's).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "cloud/capture_api.h"
#include "support/devcloud_process.h"

extern char** environ;

namespace ruvo::cloud {
namespace {

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

struct Fixture {
    std::unique_ptr<test::DevcloudProcess> cloud;
    std::string bytes;
    std::filesystem::path file;
    Upload target;
    std::string error;

    Fixture() {
        try {
            cloud = std::make_unique<test::DevcloudProcess>();
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        std::mt19937_64 random(42);
        bytes.resize(kFileBytes);
        for (auto& b : bytes) b = static_cast<char>(random());
        file = std::filesystem::temp_directory_path() / ("ruvo-bench-upload-" + std::to_string(getpid()) + ".png");
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        std::string token = cloud->session("bench@devcloud.test")["access_token"];
        nlohmann::json body = {{"bytes", kFileBytes}, {"height", 1080}, {"takenAt", 1}, {"width", 1920}};
        auto started = create_capture(cloud->base_url(), token, body);
        if (!started) {
            error = started.error().text;
            return;
        }
        target = started->upload;  // the target takes the file again and again until finished
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_UploadFile(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) {
        auto sent = upload_file(f.target, f.bytes);
        if (!sent) return state.SkipWithError(sent.error().text.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_UploadFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CurlCommandLine(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    std::vector<std::string> args = {"curl", "--silent", "--fail", "--noproxy", "*", "--output", "/dev/null"};
    for (const auto& [key, value] : f.target.fields) {
        args.push_back("--form-string");
        args.push_back(key + "=" + value);
    }
    args.push_back("--form");
    args.push_back("file=@" + f.file.string() + ";type=" + f.target.fields.at("Content-Type") + ";filename=capture");
    args.push_back(f.target.url);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
            return state.SkipWithError("curl is not installed");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("curl's upload failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The console output, plus the mean real time of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace
}  // namespace ruvo::cloud

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ruvo::cloud::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.times.find("BM_UploadFile/min_time:2.000/real_time");
    auto curl = reporter.times.find("BM_CurlCommandLine/min_time:2.000/real_time");
    if (ours != reporter.times.end() && curl != reporter.times.end())
        std::printf("upload_file %.1f ms, curl command line %.1f ms: ratio %.2f\n", ours->second, curl->second,
                    ours->second / curl->second);
    benchmark::Shutdown();
    return 0;
}
