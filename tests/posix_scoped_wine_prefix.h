// A Wine prefix in a test's temporary folder, with drive C: in its drive_c folder, which the file
// functions reach the game's paths through for as long as the test holds it.
#ifndef QUORVANE_TESTS_POSIX_SCOPED_WINE_PREFIX_H_
#define QUORVANE_TESTS_POSIX_SCOPED_WINE_PREFIX_H_

#include "temp_dir.h"
#include "wine_paths.h"
#include "wine_prefix_sample.h"

class scoped_wine_prefix {
 public:
  explicit scoped_wine_prefix(const temp_dir& dir) {
    link_drive_c(dir.path);
    use_wine_prefix(dir.path);
  }
  ~scoped_wine_prefix() { use_wine_prefix(""); }
  scoped_wine_prefix(const scoped_wine_prefix&) = delete;
  scoped_wine_prefix& operator=(const scoped_wine_prefix&) = delete;
};

#endif  // QUORVANE_TESTS_POSIX_SCOPED_WINE_PREFIX_H_
