// General.con replaced as the cleaning (general_con.h) and the putting back (put_back.h) both
// replace it, through replacement.h: another program's hold of it waited out in one way, and the
// one "Error! " text of each failure of the replacement, worded alike for both.
#ifndef QUORVANE_GENERAL_CON_REPLACEMENT_H_
#define QUORVANE_GENERAL_CON_REPLACEMENT_H_

#include <string>

#include "replacement.h"

/// The words of a failure's text that tell a cleaning from a putting back (--undo).
struct run_words {
  const char* run;
  const char* nothing_done;
  const char* copy;
};
inline constexpr run_words cleaning_words{"the cleaning", "nothing was removed", "cleaned copy"};
inline constexpr run_words putting_back_words{"putting the servers back", "nothing was put back",
                                              "copy with the servers put back"};

/// After begin_replacement(r, drives, path) gave `status`: waits out another program's hold of
/// General.con (target_being_written or target_locked) as begin_replacement_after_writer does,
/// showing on the screen (show_on_screen) that it waits once the wait can be seen, and returns
/// what that gives; any other status is returned as it stands. Prints nothing else.
replacement_status wait_out_hold(replacement* r, const game_drives& drives, const std::string& path,
                                 replacement_status status);

/// Prints the one "Error! " text of a replacement of General.con (`r`) that failed with `status`
/// (not done), with `words` for the run, and on standard error the real reason beside a classic
/// text (real_reason.h), which names the file by the path given (r.given).
void print_replacement_failure(replacement_status status, const replacement& r,
                               const run_words& words);

/// Prints the classic text of a General.con that cannot be found.
void print_general_con_not_found();

#endif  // QUORVANE_GENERAL_CON_REPLACEMENT_H_
