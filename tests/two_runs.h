// Two runs of the tool on one profile at once, with General.con replaced between their starts
// as the game replaces it: the check that one run never empties, fills or puts in place the copy
// that the other is writing.
#ifndef QUORVANE_TESTS_TWO_RUNS_H_
#define QUORVANE_TESTS_TWO_RUNS_H_

#include <chrono>
#include <functional>
#include <string>

#include "tool_runner.h"

/// An older and a newer General.con of one profile with what a cleaning makes of each, and the
/// whole standard output of a run that cleans each one, is refused its copy, or finds General.con
/// changed by the time it would put its copy in place. The two texts must
/// tell the files apart (another count of servers).
struct two_profiles {
  std::string older, older_cleaned, older_done;
  std::string newer, newer_cleaned, newer_done;
  std::string refused;
  std::string changed;
  std::string being_written;  // a run that found General.con open for writing, and waited in vain
  std::string none_done;      // a run that started late finds the other's cleaned text
};

/// `rounds` times: General.con holds the older text and no General.con.tmp exists; `run` starts
/// (in a thread of its own); after a delay spread over the length of a lone run, General.con is
/// replaced by the newer text and `run` starts again. Afterwards each run has printed one of the
/// five texts with its status (0, or 255 when refused or when it found General.con changed), at
/// least one has cleaned servers or found the change, no General.con.tmp is left, and General.con
/// holds the cleaned text of a file that a run reports cleaning, or the newer text when one was
/// refused or found the change. Failures are reported with EXPECT.
void race_two_runs(const std::function<tool_run()>& run, const std::string& general_con,
                   const two_profiles& profiles, int rounds);

/// How long a lone run of `run` takes to clean `profiles.older` in `general_con`, as the races
/// spread their moments over it; the run must clean it as a lone run does (checked with EXPECT).
std::chrono::steady_clock::duration time_lone_run(const std::function<tool_run()>& run,
                                                  const std::string& general_con,
                                                  const two_profiles& profiles);

/// The older and newer profile for race_two_runs: `megabytes` of settings with server lines among
/// them, CR LF; the newer one has one more server line. `out` turns a text into what the
/// tool's standard output shows of it (the banner comes first in every run).
two_profiles large_profiles(int megabytes,
                            const std::function<std::string(const std::string&)>& out);

#endif  // QUORVANE_TESTS_TWO_RUNS_H_
