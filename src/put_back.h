// The putting back (--undo): the servers that cleanings removed and kept in RemovedServers.txt
// (removed_lines.h) brought back into a profile's General.con, which is replaced as a cleaning
// replaces it (replacement.h, general_con_replacement.h), and the count of them that --list and
// the confirmation show.
#ifndef QUORVANE_PUT_BACK_H_
#define QUORVANE_PUT_BACK_H_

#include <cstdint>
#include <string>

#include "system_path.h"

/// Puts back into `profile_dir` + "General.con" (`drives` and `profile_dir` as for
/// clean_general_con) every server line that
/// cleanings kept (removed_lines.h) and that General.con does not hold already, each once, in the
/// order in which they were first kept, after General.con's other lines, which stay byte for byte
/// (a last line without a line end gains CR LF). A line counts as held whatever its line end.
/// General.con is replaced as a cleaning replaces it (replacement.h), with every promise of that;
/// once the new one is on the disk, the kept lines are deleted. On success prints "Done! <count>
/// Servers put back.\n" and returns status_ok; when nothing is kept, one line that says so, with
/// nothing written; when General.con holds every kept line already, nothing is put in place, the
/// kept lines are deleted and the count is 0. On failure prints one "Error! " text, as a cleaning
/// does, or one for kept lines that cannot be read, and returns status_failed; General.con and the
/// kept lines are then as they were.
int put_back_servers(const game_drives& drives, const std::string& profile_dir);

/// How many servers put_back_servers would put back now into `profile_dir` + "General.con" (as
/// for put_back_servers), read
/// without a lease and without writing anything; false when that cannot be told. Prints nothing.
bool count_servers_to_put_back(const game_drives& drives, const std::string& profile_dir,
                               std::uint64_t* count);

#endif  // QUORVANE_PUT_BACK_H_
