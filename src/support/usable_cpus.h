#pragma once
// How many CPUs this process may really keep busy: the CPUs its affinity mask
// allows, fewer still when its control group's CPU quota allows less. A
// machine's core count says nothing of either (taskset, containers, systemd
// slices), and more busy threads than that only wait for each other.
#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

// The whole CPUs a quota of `quota` microseconds in every `period` gives
// (rounded down, at least 1); none when there is no quota ("max", -1) or the
// figures make no sense.
std::optional<int> cpus_from_quota(std::string_view quota, std::string_view period);

// The same from the text of a cgroup v2 "cpu.max" file ("QUOTA PERIOD").
std::optional<int> cpus_from_cpu_max(std::string_view text);

// The quota of the control group hierarchy under `cgroup_root` (a cgroup v2
// mount, or a cgroup v1 "cpu" controller's mount) for the group at `path`
// inside it, and every group above it: the smallest allows. None without any.
std::optional<int> cgroup_cpu_limit(const std::string& cgroup_root, const std::string& path);

// The CPUs of this process's affinity mask, capped by its control group's CPU
// quota; at least 1.
int usable_cpus();

}  // namespace ruvo
