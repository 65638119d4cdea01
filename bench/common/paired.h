#pragma once
// Paired rounds for Google Benchmark: the program's code and its floor run
// alternately (ours, floor, ours, floor ...) after one warm-up round of each,
// so that a machine that gets busier or quieter during the run moves both
// alike. Each round is one Google Benchmark run of at least `min_time`
// seconds; the figures are the medians of the rounds, and the ratio is the
// median of the rounds' own ratios, printed with their smallest and largest.
// Each pair gives two result lines ("RESULT|...", on standard output for the
// summary table of bench/run): wall time, and the CPU time of the whole
// process (every thread) per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ruvo::bench {

using Body = std::function<void(benchmark::State&)>;

struct Pair {
    std::string measurement;  // as the summary table names it
    std::string floor_name;   // what the floor is, for the console
    double goal = 0;          // wall time: the ratio ours / floor must be at most this; 0: no goal
    double cpu_goal = -1;     // the same for CPU time; -1: as `goal`
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the summary table: measurement | ours | floor | ratio | range | goal.
inline void print_result(const std::string& measurement, const std::string& ours, const std::string& floor,
                         double ratio, const std::string& range, const std::string& goal_text, bool met) {
    std::printf("RESULT|%s|%s|%s|%.2fx|%s|%s|%s\n", measurement.c_str(), ours.c_str(), floor.c_str(), ratio,
                range.c_str(), goal_text.c_str(), met ? "met" : "NOT met");
    std::fflush(stdout);
}

// The result line of paired rounds: medians of each side, median, smallest
// and largest of the rounds' ratios.
inline void print_paired_result(const std::string& measurement, const std::vector<double>& ours,
                                const std::vector<double>& floor, const char* unit, double goal) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < floor.size(); ++i)
        if (floor[i] > 0) ratios.push_back(ours[i] / floor[i]);
    const double ratio = median(ratios);
    char a[64], b[64], g[64], range[64] = "-";
    std::snprintf(a, sizeof a, "%.2f %s", median(ours), unit);
    std::snprintf(b, sizeof b, "%.2f %s", median(floor), unit);
    if (!ratios.empty())
        std::snprintf(range, sizeof range, "%.2f..%.2f", *std::min_element(ratios.begin(), ratios.end()),
                      *std::max_element(ratios.begin(), ratios.end()));
    if (goal <= 0) return print_result(measurement, a, b, ratio, range, "none", true);
    std::snprintf(g, sizeof g, "<= %.2fx", goal);
    print_result(measurement, a, b, ratio, range, g, ratio <= goal);
}

class PairedRuns {
public:
    // Registers the warm-up and `rounds` alternating rounds of `ours` and `floor`.
    void add(const Pair& pair, Body ours, Body floor, int rounds = 15, double min_time = 0.5) {
        pairs_.push_back(pair);
        const std::string& key = pair.measurement;
        auto reg = [&](const std::string& side, const std::string& round, const Body& body) {
            benchmark::RegisterBenchmark((key + "/" + side + "/" + round).c_str(), body)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->MinTime(min_time);
        };
        reg("ours", "warmup", ours);
        reg("floor", "warmup", floor);
        for (int r = 0; r < rounds; ++r) {
            reg("ours", std::to_string(r), ours);
            reg("floor", std::to_string(r), floor);
        }
    }

    // Runs everything registered and prints each pair's result line.
    int run(int argc, char** argv) {
        benchmark::Initialize(&argc, argv);
        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        int failures = 0;
        for (const Pair& pair : pairs_) {
            const auto& ours = reporter.times[pair.measurement + "/ours"];
            const auto& floor = reporter.times[pair.measurement + "/floor"];
            if (ours.empty() || ours.size() != floor.size()) {
                std::fprintf(stderr, "%s: no complete rounds\n", pair.measurement.c_str());
                ++failures;
                continue;
            }
            const auto& ours_cpu = reporter.cpu[pair.measurement + "/ours"];
            const auto& floor_cpu = reporter.cpu[pair.measurement + "/floor"];
            std::printf("%s: ours %.2f ms wall, %.2f ms CPU; %s %.2f ms wall, %.2f ms CPU (medians of %zu "
                        "interleaved rounds)\n",
                        pair.measurement.c_str(), median(ours), median(ours_cpu), pair.floor_name.c_str(),
                        median(floor), median(floor_cpu), ours.size());
            print_paired_result(pair.measurement + ", wall", ours, floor, "ms", pair.goal);
            print_paired_result(pair.measurement + ", CPU", ours_cpu, floor_cpu, "ms",
                                pair.cpu_goal < 0 ? pair.goal : pair.cpu_goal);
        }
        return failures == 0 ? 0 : 1;
    }

private:
    // Real and CPU time (the whole process's) per iteration of every round but
    // the warm-ups, by "measurement/side".
    class Reporter : public benchmark::ConsoleReporter {
    public:
        // No colours: the result lines must start their lines for bench/run.
        Reporter() : ConsoleReporter(OO_Tabular) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const auto& run : runs) {
                if (run.error_occurred || run.iterations == 0) continue;
                const std::string name = run.run_name.function_name;
                const auto round = name.rfind('/');
                if (round == std::string::npos || name.substr(round + 1) == "warmup") continue;
                times[name.substr(0, round)].push_back(run.GetAdjustedRealTime());
                cpu[name.substr(0, round)].push_back(run.GetAdjustedCPUTime());
            }
        }
        std::map<std::string, std::vector<double>> times, cpu;
    };

    std::vector<Pair> pairs_;
};

}  // namespace ruvo::bench
