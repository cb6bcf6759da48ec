// An open folder listing that is closed however its reading ends: at its end, on a return from
// the middle, or when memory runs out on the way.
#ifndef QUORVANE_FOLDER_LISTING_POSIX_H_
#define QUORVANE_FOLDER_LISTING_POSIX_H_

#include <dirent.h>

#include <memory>

struct folder_closer {
  void operator()(DIR* folder) const { closedir(folder); }
};

/// What opendir gives, owned: empty when the folder cannot be read.
using folder_listing = std::unique_ptr<DIR, folder_closer>;

#endif  // QUORVANE_FOLDER_LISTING_POSIX_H_
