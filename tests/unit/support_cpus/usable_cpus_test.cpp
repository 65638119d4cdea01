// How many CPUs the process may keep busy: the quota files of both cgroup
// versions, nested groups, and the affinity mask of the calling thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/on_cpus.h"
#include "support/usable_cpus.h"

namespace {

TEST(UsableCpus, QuotaTexts) {
    struct Case {
        const char* text;
        std::optional<int> cpus;
    };
    const Case cases[] = {
        {"max 100000\n", std::nullopt},   // no quota
        {"200000 100000\n", 2},
        {"150000 100000", 1},             // a CPU and a half keeps one busy, not two
        {"50000 100000\n", 1},            // less than one CPU still runs one thread
        {"800000 100000\n", 8},
        {"-1 100000", std::nullopt},
        {"0 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"12x 100000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ruvo::cpus_from_cpu_max(c.text), c.cpus) << '"' << c.text << '"';
    EXPECT_EQ(ruvo::cpus_from_quota("-1\n", "100000\n"), std::nullopt);  // cgroup v1 without quota
    EXPECT_EQ(ruvo::cpus_from_quota("300000\n", "100000\n"), 3);
}

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("ruvo-cgroup-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "slice" / "app");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void write(const std::filesystem::path& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    std::filesystem::path root;
};

TEST_F(CgroupTree, TheSmallestQuotaOnTheWayUpCounts) {
    write("slice/cpu.max", "200000 100000\n");
    write("slice/app/cpu.max", "max 100000\n");
    EXPECT_EQ(ruvo::cgroup_cpu_limit(root.string(), "/slice/app"), 2);
    write("slice/app/cpu.max", "100000 100000\n");
    EXPECT_EQ(ruvo::cgroup_cpu_limit(root.string(), "/slice/app"), 1);
    write("cpu.max", "max 100000\n");
    write("slice/cpu.max", "max 100000\n");
    write("slice/app/cpu.max", "max 100000\n");
    EXPECT_EQ(ruvo::cgroup_cpu_limit(root.string(), "/slice/app/"), std::nullopt);
}

TEST_F(CgroupTree, VersionOneQuotaAndGroupsSeenFromInsideAContainer) {
    write("cpu.cfs_quota_us", "300000\n");
    write("cpu.cfs_period_us", "100000\n");
    // The group's path names groups of the host that this mount does not show.
    EXPECT_EQ(ruvo::cgroup_cpu_limit(root.string(), "/docker/0123abcd"), 3);
    write("cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(ruvo::cgroup_cpu_limit(root.string(), "/docker/0123abcd"), std::nullopt);
    EXPECT_EQ(ruvo::cgroup_cpu_limit((root / "missing").string(), "/"), std::nullopt);
}

TEST(UsableCpus, FollowTheAffinityMask) {
    const int whole = ruvo::usable_cpus();
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_GE(whole, 1);
    EXPECT_LE(whole, CPU_COUNT(&allowed));
    int one = 0, two = 0;
    ASSERT_TRUE(ruvo::test::on_cpus(1, [&] { one = ruvo::usable_cpus(); }));
    EXPECT_EQ(one, 1);
    if (ruvo::test::on_cpus(2, [&] { two = ruvo::usable_cpus(); })) {
        EXPECT_EQ(two, std::min(2, whole));
    }
}

}  // namespace
