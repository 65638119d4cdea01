// The desktop portal's picture file is read only when it is plainly the
// user's own: files that another user could have put there or read first are
// refused with the reason, and nothing of them is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "portal_file.h"

namespace fs = std::filesystem;

namespace {

class PortalFile : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/portal-file-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A folder of the user's own, and one that others can write to,
        // like /tmp.
        own_ = root_ / "own";
        shared_ = root_ / "shared";
        fs::create_directory(own_);
        fs::create_directory(shared_);
        chmod(own_.c_str(), 0700);
        chmod(shared_.c_str(), 01777);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path picture(const fs::path& folder, const char* name, mode_t mode) {
        const fs::path file = folder / name;
        std::ofstream(file) << "picture bytes";
        chmod(file.c_str(), mode);
        return file;
    }

    fs::path root_, own_, shared_;
};

TEST_F(PortalFile, ReadsTheUsersOwnPrivatePicture) {
    for (const fs::path& folder : {own_, shared_}) {
        auto bytes = read_portal_picture_file(picture(folder, "out.png", 0600).string());
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "picture bytes");
    }
    // In a folder of the user's own, the desktop's usual permissions stay.
    auto readable = read_portal_picture_file(picture(own_, "kept.png", 0644).string());
    EXPECT_TRUE(readable) << readable.error();
}

TEST_F(PortalFile, RefusesWhatOthersCouldPlantOrRead) {
    const fs::path target = picture(own_, "target.png", 0600);
    fs::create_symlink(target, shared_ / "link.png");
    fs::create_directory(shared_ / "folder.png");
    mkfifo((shared_ / "fifo.png").c_str(), 0600);
    struct Case {
        fs::path file;
        const char* reason;
    } cases[] = {
        {picture(shared_, "world.png", 0604), "other users can read"},
        {picture(shared_, "group.png", 0640), "other users can read"},
        {picture(shared_, "writable.png", 0602), "other users can read or change"},
        {shared_ / "link.png", "symbolic link"},
        {shared_ / "folder.png", "not a regular file"},
        {shared_ / "fifo.png", "not a regular file"},
    };
    for (const Case& c : cases) {
        auto bytes = read_portal_picture_file(c.file.string());
        ASSERT_FALSE(bytes) << c.file;
        EXPECT_NE(bytes.error().find("refused"), std::string::npos) << bytes.error();
        EXPECT_NE(bytes.error().find(c.reason), std::string::npos) << bytes.error();
    }
    auto missing = read_portal_picture_file((shared_ / "missing.png").string());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(PortalFile, RefusesAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // Private to its owner, nobody, in either kind of folder: root could read
    // it, and must not take it as its own picture.
    for (const fs::path& folder : {own_, shared_}) {
        const fs::path file = picture(folder, "theirs.png", 0600);
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        auto bytes = read_portal_picture_file(file.string());
        ASSERT_FALSE(bytes) << file;
        EXPECT_NE(bytes.error().find("belongs to another user"), std::string::npos) << bytes.error();
    }
}

}  // namespace
