/*
 * Counts the CPUs this process can keep busy. The affinity mask gives the upper bound, and the CPU
 * quotas of the control groups listed in /proc/self/cgroup can lower it. own_groups turns each
 * cgroup v2 line, and each v1 line that names the "cpu" controller, into a (mount, path) pair.
 * cgroup_cpu_limit walks from that path up to the hierarchy's root, reading each level through
 * group_limit. smaller keeps the lowest figure, and an absent figure counts as no limit.
 */
#include "support/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace ruvo {
namespace {

// The whole trimmed text must be a number, so "max" or "12abc" gives none. "-1" parses as -1,
// which cpus_from_quota then rejects.
std::optional<long long> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The limit that one group's own files set, v2 or v1.
std::optional<int> group_limit(const std::string& dir) {
    // When cpu.max can be read, its answer stands even if it is "max" (none), and the v1 files are
    // not consulted.
    if (auto max = read_text(dir + "/cpu.max")) return cpus_from_cpu_max(*max);
    auto quota = read_text(dir + "/cpu.cfs_quota_us");
    auto period = read_text(dir + "/cpu.cfs_period_us");
    if (quota && period) return cpus_from_quota(*quota, *period);
    return std::nullopt;
}

// An absent value means unlimited, so it never wins over a figure.
std::optional<int> smaller(std::optional<int> a, std::optional<int> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// Where this process's group is in each hierarchy that limits CPU time:
// (mount, path inside it) for cgroup v2 and for a v1 "cpu" controller.
std::vector<std::pair<std::string, std::string>> own_groups() {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // Lines have the form "id:controllers:path", and a v2 line has an empty controller list,
        // as in "0::/user.slice". Lines without two colons are skipped, and everything after the
        // second colon is the path.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            out.emplace_back("/sys/fs/cgroup", path);
            continue;
        }
        // A v1 hierarchy is looked for under a directory named by its whole comma-separated list,
        // for example /sys/fs/cgroup/cpu,cpuacct for "cpu,cpuacct".
        std::stringstream list(controllers);
        std::string controller;
        while (std::getline(list, controller, ','))
            if (controller == "cpu") out.emplace_back("/sys/fs/cgroup/" + controllers, path);
    }
    return out;
}

}  // namespace

std::optional<int> cpus_from_quota(std::string_view quota, std::string_view period) {
    const auto q = number(quota);
    const auto p = number(period);
    if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;
    // Integer division rounds down: 150000/100000 gives 1, and 50000/100000 gives 0, which is
    // raised to 1.
    return static_cast<int>(std::max<long long>(1, *q / *p));
}

std::optional<int> cpus_from_cpu_max(std::string_view text) {
    const auto space = text.find(' ');
    // The trailing newline of the file is left for number() to trim.
    if (space == std::string_view::npos) return std::nullopt;
    return cpus_from_quota(text.substr(0, space), text.substr(space + 1));
}

std::optional<int> cgroup_cpu_limit(const std::string& cgroup_root, const std::string& path) {
    std::optional<int> limit;
    // Trailing slashes are stripped so that a path of "/" becomes "", and the root is then read
    // just once.
    std::string rel = path;
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    for (;;) {
        // For "/a/b" the levels read are root+"/a/b", then root+"/a", then the root itself, after
        // which the loop stops.
        limit = smaller(limit, group_limit(cgroup_root + rel));
        if (rel.empty()) break;
        // A path with no slash is cut to "" so the next pass reads the root.
        rel.erase(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/'));
    }
    return limit;
}

int usable_cpus() {
    int cpus = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the call fails, cpus stays 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = std::max(1, CPU_COUNT(&set));
    std::optional<int> limit;
    for (const auto& [root, path] : own_groups()) limit = smaller(limit, cgroup_cpu_limit(root, path));
    // With an affinity of 8, a quota of 2 gives 2 and a quota of 16 gives 8.
    return limit ? std::clamp(*limit, 1, cpus) : cpus;
}

}  // namespace ruvo
