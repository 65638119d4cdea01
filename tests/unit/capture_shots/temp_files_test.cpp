#include "capture/temp_files.h"

#include <gtest/gtest.h>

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
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_capture_path("png").parent_path(), fs::path("/tmp"));
    unsetenv("TMPDIR");
    EXPECT_EQ(temp_capture_path("png").parent_path(), fs::path("/tmp"));
}

TEST_F(TempFiles, NamesAreFreshUuidsAndCreateNothing) {
    const std::regex form("screen-ruvo-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.(png|mov|mp4)");
    const fs::path a = temp_capture_path("mov");
    const fs::path b = temp_capture_path("mov");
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

TEST_F(TempFiles, RemovesWhateverExistsAndIgnoresTheRest) {
    const fs::path poster = temp_capture_path("png");
    const fs::path recording = temp_capture_path("mov");
    const fs::path converted = temp_capture_path("mp4");
    remove_temp_files(poster, recording, converted);  // none exists: quiet

    write_file(poster, {1});
    write_file(converted, {3});  // the recording in between was never written
    remove_temp_files(poster, recording, converted);
    EXPECT_TRUE(capture_files().empty());
}

TEST_F(TempFiles, ReadsWholeFilesAndReportsTheSystemsText) {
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
