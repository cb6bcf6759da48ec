// The files on Linux and other POSIX systems, where the game runs under Wine: paths go through the
// prefix's drive links.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "files.h"
#include "out_of_memory.h"
#include "posix_folder_listing.h"
#include "posix_regular_file.h"
#include "system_calls.h"
#include "wine_paths.h"

namespace {

enum class copy_lock { taken, held, moved, failed };

// Locks the open copy `fd`, which is `info`, so that no other run on the profile empties it or
// puts it in place while this one writes it (and the kept lines likewise, so that no other run
// adds to them while this one may still cut its own off). The lock goes with the process: a file
// left by a run that has ended is free again. `held`: another run has it. `moved`: its run put it
// in place (or deleted the kept lines it made) between this open and the lock, so this run would
// have locked that run's new General.con, or a file that no name leads to.
copy_lock lock_copy(int fd, const std::string& native, const struct stat& info) {
  if (system_call("flock", -1, ::flock, fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? copy_lock::held : copy_lock::failed;
  }
  struct stat named;
  if (system_call("lstat", -1, ::lstat, native.c_str(), &named) != 0) {
    return errno == ENOENT ? copy_lock::moved : copy_lock::failed;
  }
  const bool same = named.st_dev == info.st_dev && named.st_ino == info.st_ino;
  return same ? copy_lock::taken : copy_lock::moved;
}

// A copy that moves away between the open and the lock is looked for this many times in all;
// each time another run must have made, written and put in place a whole new copy meanwhile.
constexpr int copy_attempts = 3;

// Opens a copy, made here or left by an earlier run. `made_here` tells which: only a file made by
// this open may be deleted again when it cannot be used, since a leftover copy may hold all that
// is left of a cleaning.
int open_copy(const std::string& native, int flags, bool* made_here) {
  for (int attempt = 1;; ++attempt) {
    int fd = system_call("open", -1, ::open, native.c_str(), flags | O_EXCL, 0666);
    *made_here = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = system_call("open", -1, ::open, native.c_str(), flags & ~O_CREAT);
    // Gone between the two opens, put in place by another run: this run makes its own.
    if (fd >= 0 || errno != ENOENT || attempt == copy_attempts) return fd;
  }
}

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

// Takes a read lease on `fd`, open for reading only: 0 when it is taken or none is to be had,
// EBUSY while another program has the file open for writing, or the errno of a failure. The
// handlers come first, since the lease-break signal would otherwise end the run.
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

// Only a regular file is a file here. A folder opens for reading on POSIX but not on Windows,
// and a pipe or a device would block the open or the reading for good: both are refused before
// anything waits for them. A file to be written is emptied only once it is known to be a file of
// its own, never through a link to another one (a link to General.con would empty it), and once
// it is locked as this run's copy. A file to be replaced (`to_replace`, opened for reading only,
// which its lease needs) must have a write permission bit, also for root, and be writable. A file
// to be added to (`appending`) is made or taken as a copy is, but neither locked nor emptied.
std::FILE* open_regular(const system_path& path, int flags, const char* mode,
                        bool to_replace = false, bool* made = nullptr) {
  const std::string& native = path.name;
  const bool creating = (flags & O_CREAT) != 0;
  const bool appending = made != nullptr;
  if (to_replace) leased_fd = -1;
  for (int attempt = 1;; ++attempt) {
    bool made_here = false;
    const int fd = creating ? open_copy(native, flags | O_NONBLOCK | O_NOFOLLOW, &made_here)
                            : system_call("open", -1, ::open, native.c_str(), flags | O_NONBLOCK);
    if (fd < 0) {
      // O_NOFOLLOW's refusal of a link at the end of the path, a single one, is told as such.
      const int error = errno;
      struct stat link;
      const bool a_link = creating && error == ELOOP &&
                          system_call("lstat", -1, ::lstat, native.c_str(), &link) == 0 &&
                          S_ISLNK(link.st_mode);
      errno = a_link ? refused_link_error : error;
      return nullptr;
    }
    struct stat info;
    bool refused = false;
    int error = 0;
    if (system_call("fstat", -1, ::fstat, fd, &info) != 0) {
      error = errno;
    } else if (const int kind_error = irregular_file_error(info.st_mode); kind_error != 0) {
      refused = true;
      error = kind_error;
    } else if (creating && info.st_nlink > 1) {
      refused = true;
      error = EEXIST;
    } else if (to_replace && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      error = EACCES;
    } else if (to_replace && system_call("access", -1, ::access, native.c_str(), W_OK) != 0) {
      error = errno;
    } else if (to_replace) {
      error = take_read_lease(fd);
    } else if (creating) {
      switch (lock_copy(fd, native, info)) {
        case copy_lock::taken:
          break;
        case copy_lock::moved:
          if (attempt < copy_attempts) {
            close(fd);
            continue;
          }
          [[fallthrough]];
        case copy_lock::held:
          refused = true;  // another run's copy: it stays as it is
          error = EWOULDBLOCK;
          break;
        case copy_lock::failed:
          error = errno;
          break;
      }
    }
    if (error == 0) {
      const int status_flags = system_call("fcntl", -1, ::fcntl, fd, F_GETFL);
      if (status_flags < 0 ||
          system_call("fcntl", -1, ::fcntl, fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
          (creating && !appending && system_call("ftruncate", -1, ::ftruncate, fd, 0) != 0)) {
        error = errno;
      }
    }
    std::FILE* file =
        error == 0 ? system_call("fdopen", static_cast<std::FILE*>(nullptr), ::fdopen, fd, mode)
                   : nullptr;
    if (file == nullptr) {
      if (error == 0) error = errno;
      close(fd);
      // A file made here and then not used must not stay behind as if it held a copy.
      if (made_here && !refused) unlink(native.c_str());
      errno = error;
    } else if (appending) {
      *made = made_here;
    }
    return file;
  }
}

}  // namespace

void set_broken_disk_error() {
  errno = EIO;
}

void fail_writes_past_file_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
}

bool system_path_of(const std::string& path, system_path* resolved) {
  return unless_out_of_memory(false, [&] {
    resolved->name = native_path(path);
    return true;
  });
}

bool path_beside(const std::string& path, const system_path& file, bool linked, const char* suffix,
                 system_path* beside) {
  return unless_out_of_memory(false, [&] {
    if (linked) {
      beside->name = file.name + suffix;
      return true;
    }
    // Only the last name is looked for, and only where native_path would look for it.
    std::size_t matched_from = 0;
    const std::string unmatched = unix_path_for("", path + suffix, &matched_from);
    const std::size_t name_at = file.name.rfind('/') + 1;
    const std::string named =
        file.name.substr(0, name_at) + unmatched.substr(unmatched.rfind('/') + 1);
    beside->name = matched_from < unmatched.size() ? match_case(named, name_at) : named;
    return true;
  });
}

bool follow_links(const std::string& path, system_path* file, bool* linked) {
  return unless_out_of_memory(false, [&] {
    std::string native = native_path(path);
    for (int links = 0; links <= links_followed; ++links) {
      struct stat info;
      // What cannot be looked at is left to the open, which refuses a link.
      if (system_call("lstat", -1, ::lstat, native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        // The tool's paths take a backslash for a separator, so an end that holds one is
        // refused; not with EINVAL, which tells of a file that is no regular one.
        if (links > 0 && native.find('\\') != std::string::npos) {
          errno = ENOTSUP;
          return false;
        }
        *linked = links > 0;
        file->name = std::move(native);
        return true;
      }
      std::string target;
      if (!read_link(native, &target)) return false;
      if (!target.empty() && target.front() == '/') {
        native = target;
      } else {
        const std::size_t slash = native.rfind('/');
        native.resize(slash == std::string::npos ? 0 : slash + 1);  // the link's own folder
        native += target;
      }
    }
    errno = ELOOP;
    return false;
  });
}

std::FILE* open_file_to_replace(const system_path& path) {
  return open_regular(path, O_RDONLY | O_NOFOLLOW, "rb", true);
}

file_check check_no_writer_came(std::FILE* file) {
  const int fd = fileno(file);
  if (fd != leased_fd) return file_check::unchanged;
  if (lease_given_up) return file_check::changed;
  const int lease = system_call("fcntl", -1, ::fcntl, fd, F_GETLEASE);
  if (lease < 0) return file_check::failed;
  return lease == F_RDLCK ? file_check::unchanged : file_check::changed;
}

bool open_file_blocks_replacement() {
  return false;
}

void pause_before_retry(unsigned milliseconds) {
  const timespec pause{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                       .tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L};
  system_call("nanosleep", -1, ::nanosleep, &pause, static_cast<timespec*>(nullptr));
}

std::FILE* open_file_for_reading(const system_path& path) {
  return open_regular(path, O_RDONLY, "rb");
}

std::FILE* create_file_for_writing(const system_path& path) {
  return open_regular(path, O_WRONLY | O_CREAT, "wb");
}

std::FILE* open_file_for_adding(const system_path& path, bool* created) {
  *created = false;
  return open_regular(path, O_RDWR | O_CREAT, "r+b", false, created);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
  return system_call("lseek", -1, ::fseeko, file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool truncate_file(std::FILE* file, std::uint64_t size) {
  return system_call("fflush", EOF, std::fflush, file) == 0 &&
         system_call("ftruncate", -1, ::ftruncate, fileno(file), static_cast<off_t>(size)) == 0;
}

namespace {

// The names in a list that flistxattr filled: each ends with a zero byte.
std::vector<std::string> attribute_names(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (std::size_t begin = 0; begin < list.size();) {
    const std::string name(list.data() + begin);
    begin += name.size() + 1;
    names.push_back(name);
  }
  return names;
}

// The names of the extended attributes of `fd`; false (errno set) when they cannot be listed.
bool list_attributes(int fd, std::vector<std::string>* names) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size =
        system_call("flistxattr", ssize_t{-1}, ::flistxattr, fd, nullptr, std::size_t{0});
    if (size < 0) return false;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        system_call("flistxattr", ssize_t{-1}, ::flistxattr, fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew since its size was asked for
  }
  *names = attribute_names(list);
  return true;
}

// The value of the attribute `name` of `fd`; false (errno set) when it cannot be read.
bool read_attribute(int fd, const std::string& name, std::vector<char>* value) {
  for (;;) {
    const ssize_t size = system_call("fgetxattr", ssize_t{-1}, ::fgetxattr, fd, name.c_str(),
                                     nullptr, std::size_t{0});
    if (size < 0) return false;
    value->resize(static_cast<std::size_t>(size));
    const ssize_t got = system_call("fgetxattr", ssize_t{-1}, ::fgetxattr, fd, name.c_str(),
                                    value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives `to` exactly the extended attributes of `from`. The copy may have been given some of
// its own when it was made, such as an ACL from its folder's default ACL; those go.
bool copy_attributes(int from, int to) {
  std::vector<std::string> names;
  if (!list_attributes(from, &names)) return errno == ENOTSUP;  // none where none can be
  std::vector<std::string> own;
  if (!list_attributes(to, &own) && !(errno == ENOTSUP && names.empty())) return false;
  for (const std::string& name : own) {
    if (std::find(names.begin(), names.end(), name) == names.end() &&
        system_call("fremovexattr", -1, ::fremovexattr, to, name.c_str()) != 0 &&
        errno != ENODATA) {
      return false;
    }
  }
  std::vector<char> value;
  for (const std::string& name : names) {
    if (!read_attribute(from, name, &value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    if (system_call("fsetxattr", -1, ::fsetxattr, to, name.c_str(),
                    static_cast<const void*>(value.data()), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool keep_file_attributes(std::FILE* copy, std::FILE* original) {
  return unless_out_of_memory(false, [&] {
    struct stat info;
    const int from = fileno(original);
    if (system_call("fstat", -1, ::fstat, from, &info) != 0) return false;
    const int fd = fileno(copy);
    const uid_t user = geteuid();
    if ((user == 0 || info.st_uid == user) &&
        system_call("fchown", -1, ::fchown, fd, info.st_uid, info.st_gid) != 0) {
      return false;
    }
    // After the owner, whose change may clear mode bits, and before the attributes: an access
    // ACL sets the group bits from its mask, which a later mode would change.
    if (system_call("fchmod", -1, ::fchmod, fd, info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) !=
        0) {
      return false;
    }
    return copy_attributes(from, fd);
  });
}

namespace {

file_state state_of(const struct stat& info) {
  return {
      .volume = static_cast<std::uint64_t>(info.st_dev),
      .index = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::uint64_t>(info.st_size),
      .modified =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
      .changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec,
      .names = static_cast<std::uint64_t>(info.st_nlink)};
}

}  // namespace

bool read_file_state(std::FILE* file, file_state* state) {
  struct stat info;
  if (system_call("fstat", -1, ::fstat, fileno(file), &info) != 0) return false;
  *state = state_of(info);
  return true;
}

file_check check_file_unchanged(const system_path& path, const file_state& before) {
  struct stat named;
  if (system_call("lstat", -1, ::lstat, path.name.c_str(), &named) != 0) {
    return errno == ENOENT ? file_check::changed : file_check::failed;
  }
  return state_of(named) == before ? file_check::unchanged : file_check::changed;
}

bool flush_file_to_disk(std::FILE* file) {
  return system_call("fflush", EOF, std::fflush, file) == 0 &&
         system_call("fsync", -1, ::fsync, fileno(file)) == 0;
}

bool replace_file(const system_path& from, const system_path& to,
                  const std::function<bool()>& last_look) {
  if (last_look && !last_look()) return false;
  return system_call("rename", -1, ::rename, from.name.c_str(), to.name.c_str()) == 0;
}

bool flush_folder_to_disk(const system_path& file) {
  return unless_out_of_memory(false, [&] {
    const std::string& native = file.name;
    const std::size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const int fd = system_call("open", -1, ::open, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = system_call("fsync", -1, ::fsync, fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
  });
}

void sync_folder_of(const system_path& file) {
  flush_folder_to_disk(file);
}

bool remove_file(const system_path& path) {
  return system_call("unlink", -1, ::unlink, path.name.c_str()) == 0;
}

bool list_folders(const std::string& path, std::vector<std::string>* names) {
  return unless_out_of_memory(false, [&] {
    const std::string native = native_path(path);
    return read_folder(native.c_str(), [&](const char* entry) {
      const std::string name = entry;
      struct stat info;
      if (name != "." && name != ".." &&
          system_call("stat", -1, ::stat, (native + name).c_str(), &info) == 0 &&
          S_ISDIR(info.st_mode)) {
        names->push_back(name);
      }
    });
  });
}

bool path_exists(const system_path& path) {
  struct stat info;
  return system_call("lstat", -1, ::lstat, path.name.c_str(), &info) == 0;
}

bool system_file_name(const std::string& path, std::string* name) {
  return unless_out_of_memory(false, [&] {
    *name = native_path(path);
    return true;
  });
}
