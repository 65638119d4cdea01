// The program's files are the user's alone: the data directory 0700 and the
// files written through replace_file 0600, whatever the umask and whatever
// an older copy allowed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/file_write.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system temporary directory for one test case, removed with
// everything in it when the object leaves scope. Two random_device draws in the name keep parallel
// or repeated runs from sharing a directory.
class Scratch {
public:
    Scratch() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("ruvo-modes-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        // remove_all reports failure through the error code, which is dropped, so the destructor
        // never throws while a failing ASSERT unwinds.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets the umask for one scope.
class Umask {
public:
    // umask returns the mask it replaces; keeping it lets the destructor restore the process mask
    // even when an ASSERT returns early from the scope.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// Keeps the low twelve bits (permissions plus setuid, setgid and sticky) and drops the file type
// bits, so a regular file compares equal to 0600. A failed stat is recorded as a test failure, and
// the zeroed struct then gives 0.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each case gets its own Scratch directory. Every case must end at 0600, even when the umask 0277
// would strip the owner's write bit or an older copy granted group or other bits.
TEST(FileModes, ReplacedFilesAreTheUsersAlone) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<mode_t> existing;  // mode of an older copy
    };
    const Case cases[] = {
        {"new file, usual umask", 022, std::nullopt},
        {"new file, no umask", 0, std::nullopt},
        {"new file, umask that takes the owner's write bit", 0277, std::nullopt},
        {"older copy readable by all", 022, 0644},
        {"older copy writable by the group", 0, 0664},
        {"older copy already private", 077, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path file = dir.path() / "state.json";
        if (c.existing) {
            std::ofstream(file) << "old";
            ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
        }
        {
            // The mask covers only the two replace_file calls; the older copy above was made under
            // the process's usual mask.
            Umask mask(c.umask);
            ASSERT_TRUE(replace_file(file, "new").ok());
            ASSERT_TRUE(replace_file(file, "newer").ok());  // the second write replaces a file of its own
        }
        EXPECT_EQ(mode_of(file), 0600u);
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "newer");
        // Nothing else is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// Every case expects 0700 except the sticky one: the sticky bit 01000 survives and only the group
// bits go, so 01770 becomes 01700.
TEST(FileModes, TheDataDirectoryIsTheUsersAlone) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<mode_t> existing;  // mode of a directory that is there already
        mode_t expected;
    };
    const Case cases[] = {
        {"new, usual umask", 022, std::nullopt, 0700},
        {"new, no umask", 0, std::nullopt, 0700},
        {"new, umask that takes the owner's bits", 0777, std::nullopt, 0700},
        {"there, readable by all (a web view made it)", 022, 0755, 0700},
        {"there, open to all", 0, 0777, 0700},
        {"there, already private", 022, 0700, 0700},
        {"there, sticky and open to the group", 022, 01770, 01700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch root;
        const fs::path parents = root.path() / "home" / ".local" / "share";
        const fs::path data = parents / "app.ruvo.screenruvo";
        // The root's mode is read before create_private_dir runs, so the last check shows the call
        // left the directories above its own path untouched.
        const mode_t root_mode = mode_of(root.path());
        if (c.existing) {
            fs::create_directories(data);
            ASSERT_EQ(::chmod(data.c_str(), *c.existing), 0);
        }
        {
            Umask mask(c.umask);
            ASSERT_TRUE(create_private_dir(data).ok());
            ASSERT_TRUE(create_private_dir(data).ok());  // there already: fine
        }
        EXPECT_EQ(mode_of(data), c.expected);
        // Missing folders on the way are made private too; existing ones are left alone.
        if (!c.existing) {
            EXPECT_EQ(mode_of(parents), 0700u);
        }
        EXPECT_EQ(mode_of(root.path()), root_mode);
    }
}

// A path through a regular file fails with the system's text for ENOTDIR. A path naming an
// existing regular file fails with the text for EEXIST rather than being taken as a directory.
TEST(FileModes, ADataDirectoryThatCannotBeMadeFailsWithTheSystemsWords) {
    Scratch root;
    std::ofstream(root.path() / "file") << "x";
    auto made = create_private_dir(root.path() / "file" / "data");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), "Not a directory");
    auto over_a_file = create_private_dir(root.path() / "file");
    ASSERT_FALSE(over_a_file.ok());
    EXPECT_EQ(over_a_file.error(), "File exists");
}

}  // namespace
}  // namespace ruvo
