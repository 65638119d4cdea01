#pragma once
// Runs a test's body on a thread allowed fewer CPUs than the process has.
#include <sched.h>

#include <thread>

namespace ruvo::test {

// Runs `body` on a thread whose affinity is the first `count` CPUs this
// process may use; false if there are fewer.
template <typename Body>
bool on_cpus(int count, Body body) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < count) return false;
    cpu_set_t mine;
    CPU_ZERO(&mine);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &mine);
            ++taken;
        }
    bool set = false;
    std::thread thread([&] {
        set = sched_setaffinity(0, sizeof mine, &mine) == 0;
        if (set) body();
    });
    thread.join();
    return set;
}

}  // namespace ruvo::test
