// The game saving General.con while a run cleans it, in place or by replacing it, at moments
// spread over the run: the check that a save is never mixed with the cleaned copy, and that one
// made while the run still reads or copies is never lost under it.
#ifndef QUORVANE_TESTS_GAME_SAVES_H_
#define QUORVANE_TESTS_GAME_SAVES_H_

#include <functional>
#include <string>

#include "tool_runner.h"
#include "two_runs.h"

/// How the game's save reaches General.con.
enum class save_kind {
  in_place,  // General.con written anew over its old bytes
  replaced,  // the save written beside it and renamed over it
};

/// What the rounds of race_saves came to, by what General.con and the run's text showed.
struct save_outcomes {
  int save_cleaned = 0;   // the save came before the run read General.con and was cleaned
  int save_kept = 0;      // the run found General.con changed and left the save as it was
  int save_after = 0;     // the save came after the run had put its copy in place
  int save_lost = 0;      // the cleaned old text stands: the save fell between check and rename
  int mixed = 0;          // anything else: General.con or the text match no whole outcome
  int while_copying = 0;  // rounds whose save was made while the run still copied
};

/// `rounds` times: General.con holds `profiles.older`; `run` starts in a thread of its own; after
/// a delay spread over 120 % of a lone run (every other round), or once the copy holds a growing
/// share of the cleaned text (the rounds between), the run's process (a child of this one that has
/// General.con open) is stopped where it is, the game's save (`profiles.newer` under another first
/// line) is written the `kind` way, and the run goes on (a save in place that a run's read lease
/// holds back is begun while the run is stopped, and written once it goes on). A save made while
/// the run was still copying must be kept: the run reports the change and General.con holds the
/// save. Any other round must end in one whole outcome. Failures are reported with EXPECT; the
/// tally is printed and returned.
save_outcomes race_saves(const std::function<tool_run()>& run, const std::string& general_con,
                         const two_profiles& profiles, save_kind kind, int rounds);

/// `rounds` times: General.con holds `profiles.older_cleaned`, which has no server line; `run`
/// starts while another thread saves General.con over and over the way a program that saves in
/// place does, emptying it with the open and writing the whole save (`profiles.older_cleaned`
/// under another first line) in one write, a pause of up to 5 ms between saves, until the run has
/// ended. The run has nothing to remove and must leave the file alone, without waiting for the
/// saver: it prints `profiles.none_done` with status 0, and General.con holds the save. Failures are reported
/// with EXPECT; the rounds that lost the save (General.con empty, or holding anything else) are
/// printed and returned.
int race_truncating_saves(const std::function<tool_run()>& run, const std::string& general_con,
                          const two_profiles& profiles, int rounds);

#endif  // QUORVANE_TESTS_GAME_SAVES_H_
