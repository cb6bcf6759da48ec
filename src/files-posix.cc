// The files on Linux and other POSIX systems, where the game runs under Wine: the streams that
// file_opens-posix.cc opens, looked at, synced, put in place of another and deleted, and the
// folders listed through the prefix's drive links.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "files.h"
#include "out_of_memory.h"
#include "posix_folder_listing.h"
#include "posix_read_lease.h"
#include "system_calls.h"

void set_broken_disk_error() {
  errno = EIO;
}

void fail_writes_past_file_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
}

file_check check_no_writer_came(std::FILE* file) {
  return check_read_lease(fileno(file));
}

bool open_file_blocks_replacement() {
  return false;
}

void pause_before_retry(unsigned milliseconds) {
  const timespec pause{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                       .tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L};
  system_call("nanosleep", -1, ::nanosleep, &pause, static_cast<timespec*>(nullptr));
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
  if (system_call("lstat", -1, ::lstat, path.native.c_str(), &named) != 0) {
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
  return system_call("rename", -1, ::rename, from.native.c_str(), to.native.c_str()) == 0;
}

bool flush_folder_to_disk(const system_path& file) {
  return unless_out_of_memory(false, [&] {
    const std::string& native = file.native;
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
  return system_call("unlink", -1, ::unlink, path.native.c_str()) == 0;
}

bool list_folders(const system_path& path, std::vector<std::string>* names) {
  return unless_out_of_memory(false, [&] {
    const std::string& native = path.native;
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
  return system_call("lstat", -1, ::lstat, path.native.c_str(), &info) == 0;
}
