/*
 * Tests run_process, start_process and wait_process by launching small shell scripts written into
 * a fresh temporary directory for each test. Each script records what it sees (its arguments, its
 * descriptors, its ignored signals) in dir_/out, and the test reads that file back to compare.
 * SetUp creates the directory and TearDown removes it with everything inside, so no script or
 * output outlives its test. Failing to start is checked through the result's error text rather
 * than through an exit status.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ruvo {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/ruvo-process-XXXXXX";
        // Asserting here ends SetUp, so no test body runs with an empty dir_.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A shell script that runs `body`; its output file is dir_/out.
    std::string script(const std::string& name, const std::string& body) {
        fs::path p = dir_ / name;
        // The temporary ofstream flushes and closes at the end of this statement, before the
        // permissions change and before anything runs the script.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        // owner_all sets read, write and execute for the owner only, which is enough for this same
        // user to exec it.
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }

    fs::path dir_;
};

TEST_F(ProcessTest, PassesTheArgumentsExactlyWithoutAShell) {
    // Each argument is printed in brackets, so an empty one shows as [] and spaces, quotes, $ and
    // * come out intact only if no shell re-parses the list; dirname "$0" locates dir_ from the
    // script's own path.
    const std::string tool = script("record", "for a; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/out\"");
    auto status = run_process(tool, {"-x", "two words", "", "'quoted' \"too\"", "$HOME;*"});
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success());
    EXPECT_EQ(read(dir_ / "out"), "[-x]\n[two words]\n[]\n['quoted' \"too\"]\n[$HOME;*]\n");
}

TEST_F(ProcessTest, ReportsHowTheChildEnded) {
    struct Case {
        const char* body;
        bool exited;
        int code;
        int signal;
    };
    // The third case has the shell kill itself with SIGTERM, so exited is false, code stays 0 and
    // success() must be false.
    const Case cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 3", true, 3, 0},
        {"kill -TERM $$", false, 0, SIGTERM},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same "end" script; the previous child has already been waited
        // for by then.
        auto status = run_process(script("end", c.body), {});
        ASSERT_TRUE(status) << c.body << ": " << status.error();
        EXPECT_EQ(status->exited, c.exited) << c.body;
        EXPECT_EQ(status->code, c.code) << c.body;
        EXPECT_EQ(status->signal, c.signal) << c.body;
        EXPECT_EQ(status->success(), c.exited && c.code == 0) << c.body;
    }
}

TEST_F(ProcessTest, AProgramThatCannotStartGivesTheSystemsText) {
    auto missing = run_process((dir_ / "missing").string(), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    fs::path plain = dir_ / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\n";
    // Read and write but no execute bit, so exec fails with EACCES even though the file exists.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    auto refused = run_process(plain.string(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied");

    // Without search_path a bare name is a path in the working directory, not a PATH lookup.
    EXPECT_FALSE(run_process("true", {}));
    ProcessOptions search;
    search.search_path = true;
    auto found = run_process("true", {}, search);
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->success());
}

TEST_F(ProcessTest, NullDevicesWhereAskedTheCallersOwnElsewhere) {
    // The script's shell ($$) holds exactly the descriptors the runner set up.
    const std::string tool = script("stdio",
                                     "seen=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                     "printf '%s\\n' \"$seen\" > \"$(dirname \"$0\")/out\"");
    ProcessOptions all_null;
    // All three standard descriptors go to the null device.
    all_null.in = all_null.out = all_null.err = Stdio::Null;
    auto status = run_process(tool, {}, all_null);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(read(dir_ / "out"), "/dev/null\n/dev/null\n/dev/null\n");

    ProcessOptions only_in;
    only_in.in = Stdio::Null;
    status = run_process(tool, {}, only_in);
    ASSERT_TRUE(status) << status.error();
    // readlink writes no terminating NUL; the zeroed buffer and the size minus one leave one in
    // place.
    char own[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/fd/1", own, sizeof own - 1), 0);
    char own_err[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/fd/2", own_err, sizeof own_err - 1), 0);
    // Only stdin is replaced, so stdout and stderr must point where this test process's own
    // descriptors 1 and 2 point.
    EXPECT_EQ(read(dir_ / "out"), "/dev/null\n" + std::string(own) + "\n" + std::string(own_err) + "\n");
}

TEST_F(ProcessTest, TheChildGetsCleanSignalsAndNoExtraDescriptors) {
    // The program ignores SIGPIPE and may hold descriptors without close-on-exec;
    // neither may reach the tools it runs.
    auto old = signal(SIGPIPE, SIG_IGN);
    int fd = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    // Descriptors 0 to 2 are already open, so a new one is at least 3; this also confirms it is
    // not a standard descriptor.
    ASSERT_GE(fd, 3);
    const std::string tool = script("inspect",
                                    "out=\"$(dirname \"$0\")/out\"; grep SigIgn /proc/$$/status > \"$out\"; "
                                    "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked >> \"$out\"; exit 0");
    auto status = run_process(tool, {});
    ::close(fd);
    // Restored before any assertion, so a failing ASSERT cannot leave SIGPIPE ignored for later
    // tests.
    signal(SIGPIPE, old);
    ASSERT_TRUE(status) << status.error();
    const std::string seen = read(dir_ / "out");
    EXPECT_EQ(seen.find("leaked"), std::string::npos) << seen;
    // SIGPIPE is bit 13 of the ignored-signals mask.
    ASSERT_EQ(seen.rfind("SigIgn:", 0), 0u) << seen;
    // substr(7) skips "SigIgn:" and stoull skips the following whitespace before parsing hex;
    // signal n is bit n-1, so SIGPIPE as 13 is mask 0x1000.
    const unsigned long long ignored = std::stoull(seen.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << seen;
}

TEST_F(ProcessTest, StartAndWaitSeparately) {
    // The sleep keeps the child alive after start_process returns, so the exit code can only
    // arrive through the separate wait.
    auto pid = start_process(script("slow", "sleep 0.2; exit 7"), {});
    ASSERT_TRUE(pid) << pid.error();
    auto status = wait_process(*pid);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->code, 7);
    // A second wait finds no such child.
    EXPECT_FALSE(wait_process(*pid));
}

}  // namespace
}  // namespace ruvo
