#include "put_back.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

#include "files.h"
#include "general_con_replacement.h"
#include "out_of_memory.h"
#include "profile.h"
#include "real_reason.h"
#include "removed_lines.h"
#include "replacement.h"
#include "server_lines.h"
#include "status.h"
#include "text_file.h"

namespace {

// What of a line tells whether General.con holds it: the line without its LF and a CR before
// it, so that a line kept with CR LF is the one General.con holds with a bare LF, or, as its last
// line, with none.
std::string_view line_content(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Whether `start`, the first bytes of a line, may still begin a server line: the kept lines are
// server lines, so only General.con's own server lines can be among them.
bool may_be_server_line(std::string_view start) {
  for (const server_line_kind& kind : server_line_kinds) {
    const std::size_t common = std::min(start.size(), kind.key.size());
    if (start.substr(0, common) == kind.key.substr(0, common)) return true;
  }
  return false;
}

// What a copy with the kept lines found of them.
struct kept_lines_found {
  bool any = false;            // a line was kept at all
  std::uint64_t put_back = 0;  // the kept lines that General.con did not hold
  bool unreadable = false;     // they could not be read (errno set)
};

// Copies the text of `in` to `out` as it is (nothing written with `out` nullptr), then every
// line kept at `kept_path` (removed_lines_path) that it does not hold, each once, in the order
// kept, with its line end as kept; a text whose last line has no line end gets CR LF before them.
// Returns in the words of the replacement that it is a step of (replacement.h) how `in` was read
// and `out` written: done, read_failed or write_failed (errno set); what it met of the kept lines
// is in `found`. Memory grows with the server lines of General.con and the kept lines, and throws
// (for unless_out_of_memory) when it runs out.
replacement_status copy_with_kept_lines(std::FILE* in, std::FILE* out, const system_path& kept_path,
                                        kept_lines_found* found) {
  std::unordered_set<std::string> held;
  std::string line;
  bool judging = true;  // whether the line read so far may be a server line
  bool ends_with_lf = true;
  const auto line_ends = [&] {
    if (judging && may_be_server_line(line)) held.emplace(line_content(line));
    line.clear();
    judging = true;
  };
  line_splitter lines;
  lines.file = in;
  while (read_line_block(&lines)) {
    if (out != nullptr && !write_file_bytes(out, lines.rest.data(), lines.rest.size())) {
      return replacement_status::write_failed;
    }
    ends_with_lf = lines.rest.ends_with('\n');
    std::string_view piece;
    while (next_line_piece(&lines, &piece)) {
      if (judging) {
        line.append(piece);
        judging = may_be_server_line(line.substr(0, judged_length));
      }
      if (piece.ends_with('\n')) line_ends();
    }
  }
  if (lines.failed) return replacement_status::read_failed;
  if (!line.empty()) line_ends();
  *found = {};
  bool written = true;
  const removed_lines_read read = read_removed_lines(kept_path, [&](std::string_view kept) {
    found->any = true;
    if (!held.emplace(line_content(kept)).second) return true;
    if (out != nullptr && found->put_back == 0 && !ends_with_lf) {
      written = write_file_bytes(out, "\r\n", 2);
    }
    written = written && (out == nullptr || write_file_bytes(out, kept.data(), kept.size()));
    ++found->put_back;
    return written;
  });
  if (!written) return replacement_status::write_failed;
  found->unreadable = read == removed_lines_read::failed;
  return replacement_status::done;
}

// The kept lines could not be read: nothing was put back.
void print_kept_lines_unreadable(int error) {
  std::printf("Error! READING \"%s\" FAILED (%s).\nGeneral.con was not changed.\n",
              removed_lines_name, file_error_text(error));
}

}  // namespace

bool count_servers_to_put_back(const game_drives& drives, const std::string& profile_dir,
                               std::uint64_t* count) {
  return unless_out_of_memory(false, [&] {
    const std::string path = profile_dir + "General.con";
    system_path general_con;
    std::FILE* file =
        system_path_of(drives, path, &general_con) ? open_file_for_reading(general_con) : nullptr;
    if (file == nullptr) return false;
    system_path kept_path;
    kept_lines_found found;
    const bool counted =
        removed_lines_path(drives, path, &kept_path) &&
        copy_with_kept_lines(file, nullptr, kept_path, &found) == replacement_status::done &&
        !found.unreadable;
    std::fclose(file);
    *count = found.put_back;
    return counted;
  });
}

int put_back_servers(const game_drives& drives, const std::string& profile_dir) {
  std::string path;
  if (!join_path(&path, profile_dir, "General.con")) return fail_out_of_memory();
  replacement r;
  replacement_status status = wait_out_hold(&r, drives, path, begin_replacement(&r, drives, path));
  if (status != replacement_status::done) {
    print_replacement_failure(status, r, putting_back_words);
    return status_failed;
  }
  std::setvbuf(r.copy, nullptr, _IONBF, 0);
  kept_lines_found found;
  replacement_status copied = replacement_status::write_failed;
  system_path kept_path;
  const bool whole = unless_out_of_memory(false, [&] {
    // Kept lines whose path cannot be made cannot be read either.
    found.unreadable = !removed_lines_path(drives, path, &kept_path);
    if (!found.unreadable) copied = copy_with_kept_lines(r.original, r.copy, kept_path, &found);
    return true;
  });
  const int error = errno;
  if (!whole || found.unreadable || copied != replacement_status::done || found.put_back == 0) {
    rollback_replacement(&r);
    if (!whole) return fail_out_of_memory();
    if (found.unreadable) {
      print_kept_lines_unreadable(error);
      return status_failed;
    }
    if (copied != replacement_status::done) {
      r.error = error;
      print_replacement_failure(copied, r, putting_back_words);
      return status_failed;
    }
    if (!found.any) {
      std::printf("Nothing to put back: no removed servers are kept for this profile.\n");
      return status_ok;
    }
  } else {
    status = commit_replacement(&r);
    if (status != replacement_status::done) {
      print_replacement_failure(status, r, putting_back_words);
      return status_failed;
    }
  }
  // General.con holds every kept line now, on the disk: they are kept no longer.
  if (!clear_removed_lines(kept_path)) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s could not be deleted (%s); General.con holds its servers, and no "
                 "putting back brings them twice.\n",
                 removed_lines_name, file_error_text(errno));
  }
  std::printf("Done! %llu Servers put back.\n", static_cast<unsigned long long>(found.put_back));
  return status_ok;
}
