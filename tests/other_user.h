// The one step by which a test's child process becomes another user, for the tests that run the
// tool or a cleaning without root's rights, as the user nobody.
#ifndef QUORVANE_TESTS_OTHER_USER_H_
#define QUORVANE_TESTS_OTHER_USER_H_

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

constexpr uid_t nobody_uid = 65534;
constexpr gid_t nobody_gid = 65534;

/// Makes this process the user `uid` in the group `gid` alone, without the groups it had; false
/// when the system refuses (this process is not root). Only async-signal-safe calls, so that a
/// child may call it between fork and exec.
inline bool become_user(uid_t uid, gid_t gid) {
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

#endif  // QUORVANE_TESTS_OTHER_USER_H_
