#pragma once
// A folder that nobody, not even root, can write into while the guard lives.
#include <filesystem>
#include <optional>
#include <string>

namespace ruvo::test {

class ReadOnlyFolder {
public:
    // Makes `folder` read-only for this thread and the threads it starts from
    // now on. As root, permissions do not stop writes: the folder is then
    // bound onto itself read-only in a mount namespace of this thread's own.
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Why the folder could not be made read-only; none when it is.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> failure_;
    bool mounted_ = false;
    bool chmodded_ = false;
};

}  // namespace ruvo::test
