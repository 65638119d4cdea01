// The costs that every broadcast and every save pays, with a full history
// (medians of 7 repetitions; no floor, so no ratio).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "app/app.h"
#include "platform/fake/fake_platform.h"
#include "state/store_file.h"
#include "state/view.h"

namespace ruvo {
namespace {

// Fifty entries with ids from 50 down to 1. Timestamps grow with the id, so the newest entry comes
// first. Every fourth id (4, 8, …, 48, twelve entries) sets the final flag to true.
Store full_store() {
    Store s;
    s.area_shortcut = "Control+Shift+KeyS";
    for (std::uint64_t i = 50; i >= 1; --i)
        s.history.push_back(Entry{i, "cap_" + std::to_string(i) + "_0123456789abcdef",
                                  "https://ruvo.example/c/" + std::to_string(i) + "abcdefgh",
                                  "https://ruvo.example/i/" + std::to_string(i) + "abcdefgh.png", 2560, 1600,
                                  1700000000000ull + i * 1000, i % 4 == 0});
    s.next_id = 50;
    return s;
}

void BM_BuildViewToJson(benchmark::State& bench) {
    platform::FakePlatform fake;
    App app(fake.platform(), Settings{});
    // The notice is set so that the built view carries one, as it does after a share.
    app.state = std::make_unique<AppState>(full_store());
    app.state->notice.with([](auto& n) { n = Notice{"info", "The link is on your clipboard."}; });
    // Each iteration times the view build and its serialization to JSON together.
    for (auto _ : bench) {
        std::string json = view_to_json(build_view(*app.state));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_BuildViewToJson)->Repetitions(15)->MeasureProcessCPUTime()->ReportAggregatesOnly(true);

void BM_SaveStore(benchmark::State& bench) {
    std::random_device rd;
    // The random suffix keeps concurrent runs from writing into the same directory.
    auto dir = std::filesystem::temp_directory_path() / ("ruvo-bench-state-" + std::to_string(rd()));
    Store s = full_store();
    s.path = dir / "state.json";
    // Each iteration rewrites the same state.json with the full history, and a failed save marks
    // the run as skipped.
    for (auto _ : bench) {
        Status saved = save_store(s);
        if (!saved) bench.SkipWithError(saved.error().c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveStore)->Repetitions(15)->MeasureProcessCPUTime()->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ruvo

// The library's default main runs both benchmarks with their aggregate-only reports.
BENCHMARK_MAIN();
