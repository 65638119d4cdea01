// private-loopback COMMAND...: runs COMMAND in a network namespace of its own
// whose only interface is a loopback that is up. The program under test talks
// to fixed ports (the ones its build was configured with); here they can
// never meet a developer's running program, another test or another build's
// tests, and nothing can leave the computer.
//
// Where namespaces are not allowed, COMMAND runs on the shared loopback while
// holding an exclusive lock on a well-known file, so that such tests at least
// run one at a time.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool write_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// As root a network namespace is enough; otherwise a user namespace in which
// this user is root comes with it.
bool enter_namespace(std::string& why) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNET) == 0) return true;
        why = std::strerror(errno);
        return false;
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        why = std::string("cannot map the user: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool loopback_up(std::string& why) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) why = std::strerror(errno);
    close(fd);
    return ok;
}

void hold_shared_lock() {
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/davodo-ruvo-e2e-loopback.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);  // inherited by COMMAND: held until it ends
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        std::fprintf(stderr, "private-loopback: cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::fprintf(stderr, "private-loopback: running on the shared loopback, one at a time (lock %s)\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: private-loopback COMMAND...\n");
        return 2;
    }
    std::string why;
    if (!enter_namespace(why)) {
        std::fprintf(stderr, "private-loopback: no network namespace (%s)\n", why.c_str());
        hold_shared_lock();
    } else if (!loopback_up(why)) {
        std::fprintf(stderr, "private-loopback: cannot bring the loopback up: %s\n", why.c_str());
        return 1;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "private-loopback: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
