// The platform layer on Linux and other POSIX systems, where the game runs under Wine: the
// registry is the prefix's user.reg, paths go through the prefix's drive links, and the key wait
// reads the controlling terminal.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform.h"
#include "wine_paths.h"
#include "wine_registry.h"

namespace {

bool read_whole_file(const std::string& path, std::string* content) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content->append(block, got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  errno = error;
  return !failed;
}

enum class copy_lock { taken, held, moved, failed };

// Locks the open copy `fd`, which is `info`, so that no other run on the profile empties it or
// puts it in place while this one writes it. The lock goes with the process: a copy left by a run
// that has ended is free again. `held`: another run has it. `moved`: its run put it in place
// between this open and the lock, so this run would have locked that run's new General.con.
copy_lock lock_copy(int fd, const std::string& native, const struct stat& info) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? copy_lock::held : copy_lock::failed;
  }
  struct stat named;
  if (lstat(native.c_str(), &named) != 0) {
    return errno == ENOENT ? copy_lock::moved : copy_lock::failed;
  }
  const bool same = named.st_dev == info.st_dev && named.st_ino == info.st_ino;
  return same ? copy_lock::taken : copy_lock::moved;
}

// A copy that moves away between the open and the lock is looked for this many times in all;
// each time another run must have made, written and put in place a whole new copy meanwhile.
constexpr int copy_attempts = 3;

// Only a regular file is a file here. A folder opens for reading on POSIX but not on Windows,
// and a pipe or a device would block the open or the reading for good: both are refused before
// anything waits for them. A file to be written is emptied only once it is known to be a file of
// its own, never through a link to another one (a link to General.con would empty it), and once
// it is locked as this run's copy.
std::FILE* open_regular(const std::string& path, int flags, const char* mode) {
  std::string native;
  try {
    native = native_path(path);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
  const bool creating = (flags & O_CREAT) != 0;
  for (int attempt = 1;; ++attempt) {
    const int fd = open(native.c_str(), flags | O_NONBLOCK | (creating ? O_NOFOLLOW : 0), 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    bool refused = false;
    int error = 0;
    if (fstat(fd, &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      refused = true;
      error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else if (creating && info.st_nlink > 1) {
      refused = true;
      error = EEXIST;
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
      const int status_flags = fcntl(fd, F_GETFL);
      if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
          (creating && ftruncate(fd, 0) != 0)) {
        error = errno;
      }
    }
    std::FILE* file = error == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
      if (error == 0) error = errno;
      close(fd);
      // A file made here and then not used must not stay behind as if it held a copy.
      if (creating && !refused) unlink(native.c_str());
      errno = error;
    }
    return file;
  }
}

}  // namespace

bool read_documents_folder(std::string* folder) {
  try {
    const std::string prefix = wine_prefix_dir();
    if (prefix.empty()) {
      std::printf(
          "Error! Documents folder not found: no Wine prefix (WINEPREFIX is not set and no home "
          "directory is known).\n");
      return false;
    }
    const std::string registry = prefix + "/user.reg";
    std::string content;
    if (!read_whole_file(registry, &content)) {
      std::printf("Error! READING the Wine registry \"%s\" FAILED (%s).\n", registry.c_str(),
                  std::strerror(errno));
      return false;
    }
    const char* reason = nullptr;
    switch (find_registry_string(content, shell_folders_key, documents_value, folder)) {
      case registry_lookup::found:
        return true;
      case registry_lookup::not_a_registry:
        reason = "not a Wine registry file";
        break;
      case registry_lookup::no_key:
        reason = "no such key";
        break;
      case registry_lookup::no_value:
        reason = "no such value";
        break;
      case registry_lookup::not_a_string:
        reason = "the value is not a REG_SZ";
        break;
    }
    std::printf(
        "Error! Documents folder not found: no REG_SZ value \"%s\" under "
        "[HKEY_CURRENT_USER\\%s] in \"%s\" (%s).\n",
        documents_value, shell_folders_key, registry.c_str(), reason);
    return false;
  } catch (const std::bad_alloc&) {
    std::printf("Error! Out of memory\n");
    return false;
  }
}

std::FILE* open_file_for_update(const std::string& path) {
  return open_regular(path, O_RDWR, "r+b");
}

std::FILE* open_file_for_reading(const std::string& path) {
  return open_regular(path, O_RDONLY, "rb");
}

std::FILE* create_file_for_writing(const std::string& path) {
  return open_regular(path, O_WRONLY | O_CREAT, "wb");
}

bool get_file_size(std::FILE* file, std::uint64_t* size) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool truncate_file(std::FILE* file, std::uint64_t size) {
  return std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

bool flush_file_to_disk(std::FILE* file) {
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
  try {
    const std::string to_native = native_path(to);
    if (std::rename(native_path(from).c_str(), to_native.c_str()) != 0) return false;
    // The new name must reach the disk too; a directory that cannot be synced is no reason to
    // report the replacement as failed, since it has happened.
    const std::size_t slash = to_native.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : to_native.substr(0, slash + 1);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    return true;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool remove_file(const std::string& path) {
  try {
    return std::remove(native_path(path).c_str()) == 0;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool list_folders(const std::string& path, std::vector<std::string>* names) {
  try {
    const std::string native = native_path(path);
    DIR* folder = opendir(native.c_str());
    if (folder == nullptr) return false;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      struct stat info;
      if (name != "." && name != ".." && stat((native + name).c_str(), &info) == 0 &&
          S_ISDIR(info.st_mode)) {
        names->push_back(name);
      }
    }
    closedir(folder);
    return true;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool path_exists(const std::string& path) {
  try {
    struct stat info;
    return lstat(native_path(path).c_str(), &info) == 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// How long the rest of a key's byte sequence may take to arrive after its first byte. Terminals
// send a sequence in one write, so this only matters on a slow remote line.
constexpr int sequence_wait_ms = 50;

bool read_byte(int fd, unsigned char* byte, int timeout_ms) {
  if (timeout_ms >= 0) {
    pollfd ready{fd, POLLIN, 0};
    int found = 0;
    while ((found = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (found <= 0) return false;
  }
  ssize_t got = 0;
  while ((got = read(fd, byte, 1)) < 0 && errno == EINTR) {
  }
  return got == 1;
}

// Reads what is left of the key whose first byte was `first`: the rest of an escape sequence
// (ESC [ ... final, ESC O x, or ESC and a key with Alt, which may itself be a sequence, as rxvt
// sends Alt+Up as ESC ESC [ A) or of a UTF-8 character.
void read_rest_of_key(int fd, unsigned char first) {
  unsigned char byte = first;
  if (first == 0x1B) {
    if (!read_byte(fd, &byte, sequence_wait_ms)) return;                  // Esc alone
    if (byte == 0x1B && !read_byte(fd, &byte, sequence_wait_ms)) return;  // Alt+Esc
    if (byte == '[') {
      // The Linux console sends F1 to F5 as ESC [ [ letter.
      if (read_byte(fd, &byte, sequence_wait_ms) && byte == '[') {
        read_byte(fd, &byte, sequence_wait_ms);
        return;
      }
      while (!(byte >= 0x40 && byte <= 0x7E) && read_byte(fd, &byte, sequence_wait_ms)) {
      }
      return;
    }
    if (byte == 'O') {
      read_byte(fd, &byte, sequence_wait_ms);
      return;
    }
  }
  // `byte` is the key's first character now, after an Alt's ESC too; it may be UTF-8.
  int continuation = 0;
  if ((byte & 0xE0) == 0xC0) continuation = 1;
  if ((byte & 0xF0) == 0xE0) continuation = 2;
  if ((byte & 0xF8) == 0xF0) continuation = 3;
  while (continuation-- > 0 && read_byte(fd, &byte, sequence_wait_ms)) {
  }
}

}  // namespace

void wait_for_key() {
  std::fflush(stdout);
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios saved;
  if (tcgetattr(fd, &saved) == 0) {
    termios raw = saved;
    // No line input, no echo, no signal or flow-control keys: every key arrives as it is.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
      unsigned char key = 0;
      if (read_byte(fd, &key, -1)) read_rest_of_key(fd, key);
      tcsetattr(fd, TCSANOW, &saved);
    }
  }
  close(fd);
}
