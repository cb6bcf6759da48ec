#include "general_con.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "console.h"
#include "files.h"
#include "out_of_memory.h"
#include "printable.h"
#include "profile.h"
#include "real_reason.h"
#include "removed_lines.h"
#include "replacement.h"
#include "server_lines.h"
#include "status.h"
#include "text_file.h"

namespace {

// Hands the text of `in` to `each` block by block, with whether it is
// the last; `each` returns false when writing failed, which ends the reading at once.
template <typename Block>
filter_result read_text_blocks(std::FILE* in, Block each) {
  static_assert(text_reader::slack >= filter_input_slack);
  text_reader reader;
  reader.file = in;
  do {
    const std::size_t count = fill_text(&reader, 1);
    const bool written = each(reader.data + reader.begin, count, reader.at_end);
    reader.begin = reader.end;
    if (!written) return filter_result::write_failed;
  } while (!reader.at_end);
  return reader.failed ? filter_result::read_failed : filter_result::done;
}

// General.con is a link, and what it leads to is missing: the file is not where the link says,
// and the player is told where that is.
void print_missing_link_target(const game_drives& drives, const std::string& path,
                               const system_path& target) {
  std::fflush(stdout);
  print_system_file_name(drives, path);
  std::fprintf(stderr, ": a link to ");
  print_system_file_name(target);
  std::fprintf(stderr, ", which does not exist\n");
}

// Classic text, kept byte for byte ("profilenumber" too).
void print_general_con_not_found() {
  std::printf(
      "Error! READING from file \"General.con\" FAILED.\n"
      "File not found (invalid profilenumber?)!\n");
}

// The words of a failure's text that tell a cleaning from a putting back (--undo).
struct run_words {
  const char* run;
  const char* nothing_done;
  const char* copy;
};
constexpr run_words cleaning_words{"the cleaning", "nothing was removed", "cleaned copy"};
constexpr run_words putting_back_words{"putting the servers back", "nothing was put back",
                                       "copy with the servers put back"};

// The one "Error! " text of a cleaning (or with `words` a putting back) that failed with
// `status`. The READING, CREATING and out-of-memory texts are those of the first version, kept
// byte for byte as players and scripts know them: "profilenumber", the missing blank before
// "FAILED" and the "!" after "Out of memory" of the copy's path included.
void print_replacement_failure(replacement_status status, const replacement& r,
                               const game_drives& drives, const std::string& path,
                               const run_words& words = cleaning_words) {
  switch (status) {
    case replacement_status::done:
      break;
    case replacement_status::target_unreadable:
      print_general_con_not_found();
      if (r.error == ENOENT && r.through_link) {
        print_missing_link_target(drives, path, r.target);
      } else {
        print_real_reason(drives, path, r.error, ENOENT);
      }
      break;
    case replacement_status::target_locked:
      // The first version could not open such a file either, and said so with its READING text.
      print_general_con_not_found();
      print_real_reason(drives, path, r.error, ENOENT);
      break;
    case replacement_status::target_being_written:
      std::printf(
          "Error! Another program is writing \"General.con\"; it was left as that program "
          "writes it, and %s.\n",
          words.nothing_done);
      break;
    case replacement_status::out_of_memory:
      fail_out_of_memory(out_of_memory_text::copy_path);
      break;
    case replacement_status::copy_refused:
      // Classic text, kept byte for byte (no blank before "FAILED" too).
      std::printf("Error! CREATING file \"General.con.TMP\"FAILED (File already exists?)\n");
      // Another run's copy, which this run may not take, is a copy that exists.
      print_real_reason(r.copy_path, r.error == EWOULDBLOCK ? EEXIST : r.error, EEXIST);
      break;
    case replacement_status::read_failed:
      std::printf("Error! READING from file \"General.con\" FAILED (%s).\nNothing was changed.\n",
                  std::strerror(r.error));
      break;
    case replacement_status::write_failed:
      std::printf(
          "Error! WRITING file \"General.con.tmp\" FAILED (%s).\n"
          "General.con was not changed.\n",
          std::strerror(r.error));
      break;
    case replacement_status::target_changed:
      std::printf(
          "Error! Another program changed \"General.con\" during %s (the game saving it?).\n"
          "It was left as that program wrote it; %s.\n",
          words.run, words.nothing_done);
      break;
    case replacement_status::rename_failed:
      std::printf("Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (%s).\n",
                  std::strerror(r.error));
      if (!r.copy_left) {
        std::printf("General.con was not changed; no %s was left.\n", words.copy);
      } else if (!r.through_link) {
        std::printf("General.con was not changed; the %s is General.con.tmp.\n", words.copy);
      } else {
        // Beside the file that General.con links to, where the player would not look for it.
        std::printf("General.con was not changed; the %s is \"", words.copy);
        print_printable(r.copy_path.name);
        std::printf("\".\n");
      }
      break;
  }
}

// The removed lines could not be kept, so nothing was removed: a failure of its own, which no
// classic run with a profile folder it may write meets.
void print_keeping_failure(int error) {
  std::printf(
      "Error! KEEPING the removed servers in \"%s\" FAILED (%s).\n"
      "General.con was not changed.\n",
      removed_lines_name,
      error == EWOULDBLOCK ? "another run of Quorvane holds it" : file_error_text(error));
}

// Whether the text of `target` as it stands needs no change under `rule`: no line goes and no CR
// is added. Read without a lease, while another program holds it open for writing; false when it
// cannot be read.
bool needs_no_cleaning(const system_path& target, const server_line_rule& rule) {
  std::FILE* file = open_file_for_reading(target);
  if (file == nullptr) return false;
  std::uint64_t removed = 0;
  bool unchanged = false;
  const bool read =
      copy_kept_lines(file, nullptr, rule, &removed, &unchanged) == filter_result::done;
  std::fclose(file);
  return read && unchanged;
}

// What the screen says while the run waits for another program that holds General.con open: the
// player then knows why nothing seems to happen, and that a key now answers nothing.
constexpr char writer_wait_text[] =
    "Waiting for another program to finish writing General.con...\n";

// Waits out another program's hold of General.con that begin_replacement reported in `status`,
// saying so on the screen once it lasts; any other status stands.
replacement_status wait_out_hold(replacement* r, const game_drives& drives, const std::string& path,
                                 replacement_status status) {
  if (status != replacement_status::target_being_written &&
      status != replacement_status::target_locked) {
    return status;
  }
  return begin_replacement_after_writer(r, drives, path, [] { show_on_screen(writer_wait_text); });
}

// Classic text, kept byte for byte.
void print_done(std::uint64_t removed) {
  std::printf("Done! %llu Servers removed.\n", static_cast<unsigned long long>(removed));
}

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

enum class put_back_result { done, read_failed, write_failed, kept_unreadable };

// Copies the text of `in` to `out` as it is (nothing written with `out` nullptr), then every
// kept line that it does not hold, each once, in the order kept, with its line end as kept; a
// text whose last line has no line end gets CR LF before them. `put_back` counts them, and
// `anything_kept` tells whether any line was kept at all. Memory grows with the server lines of
// General.con and the kept lines, and throws (for unless_out_of_memory) when it runs out.
put_back_result copy_with_kept_lines(std::FILE* in, std::FILE* out, const game_drives& drives,
                                     const std::string& general_con_path, std::uint64_t* put_back,
                                     bool* anything_kept) {
  std::unordered_set<std::string> held;
  std::string line;
  bool judging = true;  // whether the line read so far may be a server line
  bool ends_with_lf = true;
  const auto line_ends = [&] {
    if (judging && may_be_server_line(line)) held.emplace(line_content(line));
    line.clear();
    judging = true;
  };
  char block[64 * 1024];
  bool failed = false;
  std::size_t got = 0;
  while ((got = read_file_bytes(in, block, sizeof block, &failed)) > 0) {
    if (out != nullptr && !write_file_bytes(out, block, got)) return put_back_result::write_failed;
    ends_with_lf = block[got - 1] == '\n';
    for (const char* at = block; at < block + got;) {
      const char* lf = static_cast<const char*>(std::memchr(at, '\n', block + got - at));
      const char* end = lf == nullptr ? block + got : lf + 1;
      if (judging) {
        line.append(at, end);
        judging = may_be_server_line(line.substr(0, judged_length));
      }
      at = end;
      if (lf != nullptr) line_ends();
    }
  }
  if (failed) return put_back_result::read_failed;
  if (!line.empty()) line_ends();
  *put_back = 0;
  *anything_kept = false;
  bool written = true;
  const removed_lines_read read =
      read_removed_lines(drives, general_con_path, [&](std::string_view kept) {
        *anything_kept = true;
        if (!held.emplace(line_content(kept)).second) return true;
        if (out != nullptr && *put_back == 0 && !ends_with_lf) {
          written = write_file_bytes(out, "\r\n", 2);
        }
        written = written && (out == nullptr || write_file_bytes(out, kept.data(), kept.size()));
        ++*put_back;
        return written;
      });
  if (!written) return put_back_result::write_failed;
  return read == removed_lines_read::failed ? put_back_result::kept_unreadable
                                            : put_back_result::done;
}

// The kept lines could not be read: nothing was put back.
void print_kept_lines_unreadable(int error) {
  std::printf("Error! READING \"%s\" FAILED (%s).\nGeneral.con was not changed.\n",
              removed_lines_name, file_error_text(error));
}

}  // namespace

// Every block is filtered whole into an output of the room that needs, and written at once; the
// filter's own appends are then the only copy the kept bytes take.
// The filter only leaves lines out and gives a bare LF its CR, so a text from which no line went
// is the text read exactly when it is as long: the sizes tell it without a second copy.
filter_result copy_kept_lines(std::FILE* in, std::FILE* out, const server_line_rule& rule,
                              std::uint64_t* removed, bool* unchanged,
                              const removed_line_sink& keep) {
  char output[filter_output_room(text_reader::default_block)];
  char removed_output[filter_output_room(text_reader::default_block)];
  byte_block kept{output, 0};
  byte_block gone{removed_output, 0};
  unfinished_line line;
  std::uint64_t read = 0;
  std::uint64_t written_in_all = 0;
  bool kept_gone = true;
  *removed = 0;
  const filter_result result =
      read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
        *removed += filter_server_lines(&line, bytes, count, last, &kept, rule, find_line_ends,
                                        keep ? &gone : nullptr);
        read += count;
        written_in_all += kept.used;
        const bool written =
            kept.used == 0 || out == nullptr || write_file_bytes(out, output, kept.used);
        kept_gone = !written || gone.used == 0 || keep(removed_output, gone.used);
        kept.used = 0;
        gone.used = 0;
        return written && kept_gone;
      });
  *unchanged = *removed == 0 && written_in_all == read;
  return kept_gone ? result : filter_result::keep_failed;
}

filter_result count_lines_in(std::FILE* in, server_line_counts* counts) {
  unfinished_line line;
  *counts = {};
  return read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
    const server_line_counts block = count_server_lines(&line, bytes, count, last);
    add_server_line_counts(counts, block);
    return true;
  });
}

bool count_general_con(const game_drives& drives, const std::string& profile_dir,
                       server_line_counts* counts) {
  std::FILE* file = open_file_for_reading(drives, profile_dir + "General.con");
  if (file == nullptr) return false;
  const filter_result result = count_lines_in(file, counts);
  const int error = errno;
  std::fclose(file);
  errno = error;
  return result == filter_result::done;
}

int fail_general_con_not_found() {
  print_general_con_not_found();
  return status_failed;
}

int clean_general_con(const game_drives& drives, const std::string& profile_dir,
                      const server_line_rule& rule) {
  std::string path;
  if (!join_path(&path, profile_dir, "General.con")) return fail_out_of_memory();
  replacement r;
  replacement_status status = begin_replacement(&r, drives, path);
  // Another program holds General.con open for writing. When what it holds needs no cleaning,
  // the run leaves it to that program at once, as it would after any wait.
  if (status == replacement_status::target_being_written && needs_no_cleaning(r.target, rule)) {
    print_done(0);
    return status_ok;
  }
  status = wait_out_hold(&r, drives, path, status);
  if (status == replacement_status::done) {
    // The kept lines go out in whole blocks of their own; a stream buffer would only split and
    // copy them.
    std::setvbuf(r.copy, nullptr, _IONBF, 0);
    std::uint64_t removed = 0;
    bool unchanged = false;
    removed_lines kept;
    // What the sink needs, behind one pointer, which a std::function holds without allocating.
    const struct {
      removed_lines* kept;
      const game_drives& drives;
      const std::string& path;
      std::FILE* original;
    } keeping{&kept, drives, path, r.original};
    const filter_result copied = copy_kept_lines(
        r.original, r.copy, rule, &removed, &unchanged,
        [to = &keeping](const char* bytes, std::size_t count) {
          return add_removed_lines(to->kept, to->drives, to->path, to->original, bytes, count);
        });
    if (copied == filter_result::done && unchanged) {
      // General.con stays the very file it is: a save that is under way, one that has emptied it
      // and not yet written it, say, then lands in the file that stays, not in one replaced.
      rollback_replacement(&r);
    } else if (copied == filter_result::done && keep_removed_lines(&kept)) {
      status = commit_replacement(&r);
    } else if (copied == filter_result::done || copied == filter_result::keep_failed) {
      rollback_replacement(&r);
      end_removed_lines(&kept, false);
      print_keeping_failure(kept.error);
      return status_failed;
    } else {
      r.error = errno;
      rollback_replacement(&r);
      status = copied == filter_result::read_failed ? replacement_status::read_failed
                                                    : replacement_status::write_failed;
    }
    end_removed_lines(&kept, status == replacement_status::done);
    if (status == replacement_status::done) {
      // The new file has this name alone; whoever reads the old one by another name is told.
      if (r.read_state.names > 1 && !unchanged) {
        print_file_note(r.target, "its other names (hard links) keep the old settings");
      }
      print_done(removed);
      return status_ok;
    }
  }
  print_replacement_failure(status, r, drives, path);
  return status_failed;
}

bool count_servers_to_put_back(const game_drives& drives, const std::string& profile_dir,
                               std::uint64_t* count) {
  return unless_out_of_memory(false, [&] {
    const std::string path = profile_dir + "General.con";
    std::FILE* file = open_file_for_reading(drives, path);
    if (file == nullptr) return false;
    bool anything_kept = false;
    const put_back_result result =
        copy_with_kept_lines(file, nullptr, drives, path, count, &anything_kept);
    std::fclose(file);
    return result == put_back_result::done;
  });
}

int put_back_servers(const game_drives& drives, const std::string& profile_dir) {
  std::string path;
  if (!join_path(&path, profile_dir, "General.con")) return fail_out_of_memory();
  replacement r;
  replacement_status status = wait_out_hold(&r, drives, path, begin_replacement(&r, drives, path));
  if (status != replacement_status::done) {
    print_replacement_failure(status, r, drives, path, putting_back_words);
    return status_failed;
  }
  std::setvbuf(r.copy, nullptr, _IONBF, 0);
  std::uint64_t put_back = 0;
  bool anything_kept = false;
  put_back_result result = put_back_result::write_failed;
  const bool whole = unless_out_of_memory(false, [&] {
    result = copy_with_kept_lines(r.original, r.copy, drives, path, &put_back, &anything_kept);
    return true;
  });
  const int error = errno;
  if (!whole || result != put_back_result::done || put_back == 0) {
    rollback_replacement(&r);
    if (!whole) return fail_out_of_memory();
    switch (result) {
      case put_back_result::done:
        break;
      case put_back_result::read_failed:
      case put_back_result::write_failed:
        r.error = error;
        print_replacement_failure(result == put_back_result::read_failed
                                      ? replacement_status::read_failed
                                      : replacement_status::write_failed,
                                  r, drives, path, putting_back_words);
        return status_failed;
      case put_back_result::kept_unreadable:
        print_kept_lines_unreadable(error);
        return status_failed;
    }
    if (!anything_kept) {
      std::printf("Nothing to put back: no removed servers are kept for this profile.\n");
      return status_ok;
    }
  } else {
    status = commit_replacement(&r);
    if (status != replacement_status::done) {
      print_replacement_failure(status, r, drives, path, putting_back_words);
      return status_failed;
    }
  }
  // General.con holds every kept line now, on the disk: they are kept no longer.
  if (!clear_removed_lines(drives, path)) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s could not be deleted (%s); General.con holds its servers, and no "
                 "putting back brings them twice.\n",
                 removed_lines_name, file_error_text(errno));
  }
  std::printf("Done! %llu Servers put back.\n", static_cast<unsigned long long>(put_back));
  return status_ok;
}
