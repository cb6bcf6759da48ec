// Loaded into the tool with LD_PRELOAD by the end-to-end tests: makes the call named in FAIL_CALL
// fail with EIO (rename, fsync, ftruncate, fchown, fchmod, flistxattr, fsetxattr, fread or
// readdir; rename-of-removed deletes the file first and fails as rename then does;
// flistxattr-unsupported fails as on a file system without extended attributes), so that the
// tool's handling of a failed replacement, emptying, owner, attribute, read or listing can be seen
// without a broken disk. Every other call goes through unchanged.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool should_fail(const char* call) {
  const char* wanted = std::getenv("FAIL_CALL");
  return wanted != nullptr && std::strcmp(wanted, call) == 0;
}

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  if (should_fail("rename")) {
    errno = EIO;
    return -1;
  }
  // As when something else deletes the file to be renamed just before the rename.
  if (should_fail("rename-of-removed")) {
    unlink(from);
    errno = ENOENT;
    return -1;
  }
  return next_definition<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int fsync(int fd) {
  if (should_fail("fsync")) {
    errno = EIO;
    return -1;
  }
  return next_definition<int (*)(int)>("fsync")(fd);
}

extern "C" int ftruncate(int fd, off_t length) {
  if (should_fail("ftruncate")) {
    errno = EIO;
    return -1;
  }
  return next_definition<int (*)(int, off_t)>("ftruncate")(fd, length);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
  if (should_fail("fchown")) {
    errno = EIO;
    return -1;
  }
  return next_definition<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (should_fail("fchmod")) {
    errno = EIO;
    return -1;
  }
  return next_definition<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

extern "C" ssize_t flistxattr(int fd, char* list, std::size_t size) {
  if (should_fail("flistxattr") || should_fail("flistxattr-unsupported")) {
    errno = should_fail("flistxattr") ? EIO : ENOTSUP;
    return -1;
  }
  return next_definition<ssize_t (*)(int, char*, std::size_t)>("flistxattr")(fd, list, size);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  if (should_fail("fsetxattr")) {
    errno = EIO;
    return -1;
  }
  return next_definition<int (*)(int, const char*, const void*, std::size_t, int)>("fsetxattr")(
      fd, name, value, size, flags);
}

extern "C" dirent* readdir(DIR* folder) {
  if (should_fail("readdir")) {
    errno = EIO;
    return nullptr;
  }
  return next_definition<dirent* (*)(DIR*)>("readdir")(folder);
}

// The stream's descriptor is swapped for one of /proc/self/mem, whose reads at its start fail
// with EIO: the stream itself meets the failure and keeps its error flag, as on a failing disk.
extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  if (should_fail("fread")) {
    const int failing = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (failing >= 0) {
      dup2(failing, fileno(stream));
      close(failing);
    }
  }
  return next_definition<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread")(
      buffer, size, count, stream);
}
