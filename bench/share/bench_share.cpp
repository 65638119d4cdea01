// The share flow's own work for a 3840 x 2160 screenshot: the header check,
// the create body, the multipart form around the file (sent from where it
// lies), and the bookkeeping after a successful upload (clipboard, history,
// state.json, notice, broadcast). The goal is at most 5 ms in all; the figure
// is the median of 9 repetitions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "account/session_tokens.h"
#include "app/app.h"
#include "capture/cloud_share.h"
#include "cloud/capture_api.h"
#include "platform/fake/fake_platform.h"
#include "state/broadcast.h"
#include "paired.h"
#include "support/png.h"

namespace {

using namespace ruvo;

// A screenshot-sized PNG body: the real header, then 6 MB standing for the
// compressed pixels (the flow never decodes a picture it uploads).
std::vector<std::uint8_t> screenshot_png() {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,   0x0F, 0,  0,    0,    0x08, 0x70, 8, 6, 0, 0, 0};
    png.resize(6 * 1024 * 1024, 0x5A);
    return png;
}

void BM_ShareOwnCost(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("ruvo-bench-share-" + std::to_string(getpid()));
    platform::FakePlatform fake;
    App app(fake.platform(), Settings{});
    Store store;
    store.path = dir / "state.json";
    app.state = std::make_unique<AppState>(store);
    const auto png = screenshot_png();
    cloud::Started started;
    started.id = "c0ffee";
    started.url = "https://share.example/c/c0ffee";
    started.image_url = started.url + "/image";
    started.upload.url = "https://upload.example/";
    started.upload.fields = {{"key", "captures/c0ffee.png"}, {"policy", std::string(400, 'p')}};

    for (auto _ : state) {
        auto size = png_header_size(png);
        nlohmann::json body = {{"bytes", png.size()}, {"height", size->height}, {"takenAt", capture_time_ms()},
                               {"width", size->width}};
        std::string create = body.dump();
        std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
        const std::string boundary = cloud::upload_boundary();
        std::string multipart = cloud::multipart_head(started.upload, boundary) + cloud::multipart_tail(boundary);
        benchmark::DoNotOptimize(bytes);
        record_shared_capture(app, session_generation(*app.state), started, SharedCapture{size->width, size->height, capture_time_ms(), false},
                              "Link copied.", "Online.");
        emit_state_changed(app);
        benchmark::DoNotOptimize(create);
        benchmark::DoNotOptimize(multipart);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShareOwnCost)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(15)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}  // no colours before the result line
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                median_ms = run.GetAdjustedRealTime();
                median_cpu_ms = run.GetAdjustedCPUTime();
            }
    }
    double median_ms = -1;
    double median_cpu_ms = -1;  // every thread of the process
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.median_ms < 0) return 1;
    char ours[32], cpu[32];
    std::snprintf(ours, sizeof ours, "%.2f ms", reporter.median_ms);
    std::snprintf(cpu, sizeof cpu, "%.2f ms", reporter.median_cpu_ms);
    const double goal_ms = 5.0;
    ruvo::bench::print_result("share flow's own cost, 4K screenshot, vs its budget, wall", ours, "5.00 ms (budget)",
                              reporter.median_ms / goal_ms, "-", "<= 1.00x", reporter.median_ms <= goal_ms);
    ruvo::bench::print_result("share flow's own cost, 4K screenshot, vs its budget, CPU", cpu, "5.00 ms (budget)",
                              reporter.median_cpu_ms / goal_ms, "-", "<= 1.00x", reporter.median_cpu_ms <= goal_ms);
    return 0;
}
