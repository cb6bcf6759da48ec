// Loaded into the tool with LD_PRELOAD by the end-to-end tests: makes the system call named in
// FAIL_CALL fail with EIO (rename or fsync; rename-of-removed deletes the file first and fails
// as rename then does), so that the tool's handling of a failed replacement
// can be seen without a broken disk. Every other call goes through unchanged.
#include <dlfcn.h>
#include <unistd.h>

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
