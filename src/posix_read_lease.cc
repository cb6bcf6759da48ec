// The read lease and the signal handlers that give it up.
#include "posix_read_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "system_calls.h"

namespace {

// The descriptor whose read lease the handlers below give up: that of the stream opened last by
// open_file_to_replace, since a run replaces one file at a time; -1 for none.
volatile sig_atomic_t leased_fd = -1;
// Set when a handler gave the lease up, for check_no_writer_came; cleared when a lease is taken.
volatile sig_atomic_t lease_given_up = 0;

// Gives the lease up at once, so that the program that opened the file for writing waits no
// longer than this; check_no_writer_came then finds it gone. The call goes straight to the
// system: the hook is no function for a signal handler, and should the call fail, the system
// breaks the lease itself after its lease-break-time.
void give_up_lease(int) {
  const int saved = errno;
  ::fcntl(leased_fd, F_SETLEASE, F_UNLCK);
  lease_given_up = 1;
  errno = saved;
}

// The stops that a terminal sends: Ctrl+Z, and a background job's read or write. A stopped run
// could not give its lease up when a writer came, and the writer would wait the kernel's whole
// lease-break-time; so the lease goes first, and the stop counts as a change. SIGSTOP cannot be
// caught, and a run stopped by it still holds its lease.
constexpr int terminal_stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction handler_of(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;  // the reads and writes under way go on
  sigemptyset(&action.sa_mask);
  return action;
}

// Only calls that are safe in a signal handler: the stop itself is the default one, let through
// inside raise, which returns once the run goes on (SIGCONT), and the handler is armed again.
void give_up_lease_and_stop(int stop) {
  const int saved = errno;
  give_up_lease(stop);
  struct sigaction action = handler_of(SIG_DFL);
  ::sigaction(stop, &action, nullptr);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, stop);
  ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
  ::raise(stop);
  action = handler_of(give_up_lease_and_stop);
  ::sigaction(stop, &action, nullptr);
  errno = saved;
}

// Installs the handlers that give the lease up: for the lease-break signal, which would otherwise
// end the run, and for the terminal's stops, but for one that the run was started to ignore,
// which stays ignored. 0, or the errno of a failure.
int arm_lease_handlers() {
  struct sigaction action = handler_of(give_up_lease);
  if (system_call("sigaction", -1, ::sigaction, SIGIO, &action,
                  static_cast<struct sigaction*>(nullptr)) != 0) {
    return errno;
  }
  action = handler_of(give_up_lease_and_stop);
  for (const int stop : terminal_stops) {
    struct sigaction before;
    if (system_call("sigaction", -1, ::sigaction, stop, &action, &before) != 0) return errno;
    if (before.sa_handler == SIG_IGN && system_call("sigaction", -1, ::sigaction, stop, &before,
                                                    static_cast<struct sigaction*>(nullptr)) != 0) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int take_read_lease(int fd) {
  if (const int error = arm_lease_handlers(); error != 0) return error;
  // Noted first, so that a break that comes at once already finds it.
  lease_given_up = 0;
  leased_fd = fd;
  if (system_call("fcntl", -1, ::fcntl, fd, F_SETLEASE, F_RDLCK) == 0) return 0;
  leased_fd = -1;
  switch (errno) {
    case EAGAIN:
      return EBUSY;
    // No lease to be had: a file system without them (EINVAL), a file that the player does not
    // own (EACCES, EPERM). The checks before the rename are what is left.
    case EINVAL:
    case EACCES:
    case EPERM:
      return 0;
    default:
      return errno;
  }
}

void forget_read_lease() {
  leased_fd = -1;
}

file_check check_read_lease(int fd) {
  if (fd != leased_fd) return file_check::unchanged;
  if (lease_given_up) return file_check::changed;
  const int lease = system_call("fcntl", -1, ::fcntl, fd, F_GETLEASE);
  if (lease < 0) return file_check::failed;
  return lease == F_RDLCK ? file_check::unchanged : file_check::changed;
}
