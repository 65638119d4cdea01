/*
 * Checks the capture temp-file helpers: temp paths go under TMPDIR when it is set and not empty,
 * else under /tmp, and names are formed without touching the disk. Only create_temp_file makes a
 * file, and read_temp_file and remove_temp_files work on what exists. The TempFiles tests run in
 * the ScratchDir fixture, whose dir is expected to be temp_dir() when a test starts. Failures are
 * checked against the system's own error text, such as "File exists".
 */
#include "capture/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "unit/capture_shots/scratch_dir.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, TmpdirWhenSetAndNotEmptyElseTmp) {
    EXPECT_EQ(temp_dir_for(nullptr), fs::path("/tmp"));
    EXPECT_EQ(temp_dir_for(""), fs::path("/tmp"));
    EXPECT_EQ(temp_dir_for("/var/tmp/me"), fs::path("/var/tmp/me"));
}

class TempFiles : public test::ScratchDir {};

TEST_F(TempFiles, FollowsTheEnvironment) {
    EXPECT_EQ(temp_dir(), dir);
    EXPECT_EQ(temp_capture_path("png").parent_path(), dir);
    // TMPDIR is read on every call: an empty value and then no value at all both fall back to
    // /tmp.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_capture_path("png").parent_path(), fs::path("/tmp"));
    unsetenv("TMPDIR");
    EXPECT_EQ(temp_capture_path("png").parent_path(), fs::path("/tmp"));
}

TEST_F(TempFiles, NamesAreFreshUuidsAndCreateNothing) {
    // The fixed 4 and the [89ab] digit require a version 4 UUID in its standard text form.
    const std::regex form("screen-ruvo-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.(png|mov|mp4)");
    const fs::path a = temp_capture_path("mov");
    const fs::path b = temp_capture_path("mov");
    // The prefix "screen-ruvo-" has 12 characters, the UUID 36 and ".mov" 4, which makes 52.
    EXPECT_EQ(a.filename().string().size(), 52u);
    EXPECT_EQ(a.extension(), ".mov");
    for (const char* ext : {"png", "mov", "mp4"}) {
        const std::string name = temp_capture_path(ext).filename().string();
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        EXPECT_EQ(name.substr(name.size() - 3), ext);
    }
    EXPECT_NE(a, b);
    EXPECT_TRUE(capture_files().empty());
}

// The file exists before any tool writes, empty and the user's alone whatever
// the umask; a name that is taken, even by a dangling symlink, is not used.
TEST_F(TempFiles, CreatedEmptyForTheUserAloneAndNeverOverAnotherFile) {
    // With umask 0277, a file opened with mode 0600 would come out 0400, so expecting 0600 under
    // every mask means the mode is set regardless of the umask.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const mode_t old_mask = ::umask(mask);
        const fs::path path = temp_capture_path("png");
        const Status created = create_temp_file(path);
        ::umask(old_mask);
        ASSERT_TRUE(created) << created.error();
        struct stat info {};
        // lstat rather than stat, so a symlink is seen as itself and fails S_ISREG.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "umask " << mask;
        EXPECT_EQ(info.st_size, 0);
    }

    const fs::path taken = temp_capture_path("mov");
    write_file(taken, {1, 2, 3});
    const Status over_file = create_temp_file(taken);
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error(), "File exists");
    EXPECT_EQ(read_text(taken), "\x01\x02\x03");

    const fs::path link = temp_capture_path("mp4");
    fs::create_symlink(dir / "elsewhere", link);
    const Status over_link = create_temp_file(link);
    ASSERT_FALSE(over_link);
    EXPECT_EQ(over_link.error(), "File exists");
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "the link was followed";

    // A missing parent directory is not created, and the call fails with the system's text.
    const Status no_dir = create_temp_file(dir / "gone" / "screen-ruvo-x.png");
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error(), "No such file or directory");
}

TEST_F(TempFiles, RemovesWhateverExistsAndIgnoresTheRest) {
    const fs::path poster = temp_capture_path("png");
    const fs::path recording = temp_capture_path("mov");
    const fs::path converted = temp_capture_path("mp4");
    remove_temp_files(poster, recording, converted);  // none exists: quiet

    write_file(poster, {1});
    write_file(converted, {3});  // the recording in between was never written
    remove_temp_files(poster, recording, converted);
    // The second call removes the two files that exist, even though the one named between them is
    // missing.
    EXPECT_TRUE(capture_files().empty());
}

TEST_F(TempFiles, ReadsWholeFilesAndReportsTheSystemsText) {
    // 300000 bytes of i*31 wrapping at 256, so a short read or a misplaced chunk shows in the
    // comparison.
    std::vector<std::uint8_t> big(300000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    write_file(dir / "big", big);
    auto read = read_temp_file(dir / "big");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, big);

    auto missing = read_temp_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    auto folder = read_temp_file(dir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory");
}

}  // namespace
}  // namespace ruvo
