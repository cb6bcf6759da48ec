// An open folder listing that is closed however its reading ends: at its end, on a return from
// the middle, or when memory runs out on the way; and the reading of a folder's names through the
// hook of system_calls.h.
#ifndef QUORVANE_POSIX_FOLDER_LISTING_H_
#define QUORVANE_POSIX_FOLDER_LISTING_H_

#include <dirent.h>

#include <cerrno>
#include <memory>

#include "system_calls.h"

struct folder_closer {
  void operator()(DIR* folder) const { closedir(folder); }
};

/// What opendir gives, owned: empty when the folder cannot be read.
using folder_listing = std::unique_ptr<DIR, folder_closer>;

/// Calls `each` with the name of every entry of the folder `path`, "." and ".." among them, in no
/// particular order. False (errno set) when the folder cannot be opened or cannot be read to its
/// end, so that a listing cut short is never taken for the whole; its opening and each read pass
/// the hook ("opendir", "readdir").
template <typename Each>
bool read_folder(const char* path, Each each) {
  folder_listing folder(system_call("opendir", static_cast<DIR*>(nullptr), ::opendir, path));
  if (!folder) return false;
  for (;;) {
    errno = 0;  // readdir leaves it so at the end, and sets it when the reading fails
    const dirent* entry =
        system_call("readdir", static_cast<dirent*>(nullptr), ::readdir, folder.get());
    if (entry == nullptr) {
      const int error = errno;
      folder.reset();
      errno = error;
      return error == 0;
    }
    each(entry->d_name);
  }
}

#endif  // QUORVANE_POSIX_FOLDER_LISTING_H_
