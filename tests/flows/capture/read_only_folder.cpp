/*
 * Makes a folder unwritable for as long as a ReadOnlyFolder lives. A non-root process drops the
 * folder's mode to owner read and search. Root instead binds the folder onto itself read-only
 * inside a private mount namespace. The destructor undoes whichever step took effect, and failure_
 * keeps the first error met.
 */
#include "flows/capture/read_only_folder.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruvo::test {
namespace fs = std::filesystem;

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace, ec);
        if (ec)
            failure_ = "chmod: " + ec.message();
        else
            chmodded_ = true;
        return;
    }
    // The namespace belongs to the calling thread only: the bind mount is seen
    // by it and its future threads, never by the rest of the machine.
    if (::unshare(CLONE_NEWNS) != 0) {
        failure_ = errno_text("unshare");
        return;
    }
    // Making every mount private first keeps the bind and the remount below from spreading back to
    // the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        failure_ = errno_text("mount private");
        return;
    }
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        failure_ = errno_text("mount bind");
        return;
    }
    // This is set before the remount, so the destructor still detaches the bind when making it
    // read-only fails.
    mounted_ = true;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        failure_ = errno_text("remount read-only");
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) (void)::umount2(folder_.c_str(), MNT_DETACH);
    if (chmodded_) {
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

}  // namespace ruvo::test
