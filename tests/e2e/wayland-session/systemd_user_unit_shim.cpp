// A library that the test session preloads into the headless GNOME shell: it
// makes the shell see itself as a unit of a user service manager, which the
// session has none of. The shell asks that manager (systemd-user-stand-in on
// the session bus) whether IBus runs as a user service only when it finds its
// own process in such a unit; otherwise it forks ibus-daemon itself, which can
// hang it at start (see systemd_user_stand_in.cpp).
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int sd_pid_get_user_unit(pid_t pid, char** unit) {
  if (unit == nullptr) return -EINVAL;
  if (pid != 0 && pid != getpid()) return -ENODATA;
  *unit = strdup("gnome-shell-test.service");
  return *unit == nullptr ? -ENOMEM : 0;
}
