#include "general_con.h"

#include <cerrno>
#include <cstdio>

#include "files.h"
#include "general_con_replacement.h"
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
replacement_status read_text_blocks(std::FILE* in, Block each) {
  static_assert(text_reader::slack >= filter_input_slack);
  text_reader reader;
  reader.file = in;
  do {
    const std::size_t count = fill_text(&reader, 1);
    const bool written = each(reader.data + reader.begin, count, reader.at_end);
    reader.begin = reader.end;
    if (!written) return replacement_status::write_failed;
  } while (!reader.at_end);
  return reader.failed ? replacement_status::read_failed : replacement_status::done;
}

// The one "Error! " text of a cleaning that failed with `status`. Removed lines that could not
// be kept are a failure of their own, which no classic run with a profile folder it may write
// meets: nothing was removed then, whatever step it ended.
void print_cleaning_failure(replacement_status status, const replacement& r,
                            const removed_lines& kept) {
  if (!kept.failed) {
    print_replacement_failure(status, r, cleaning_words);
    return;
  }
  std::printf(
      "Error! KEEPING the removed servers in \"%s\" FAILED (%s).\n"
      "General.con was not changed.\n",
      removed_lines_name,
      kept.error == EWOULDBLOCK ? "another run of Quorvane holds it" : file_error_text(kept.error));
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
      copy_kept_lines(file, nullptr, rule, &removed, &unchanged) == replacement_status::done;
  std::fclose(file);
  return read && unchanged;
}

// Classic text, kept byte for byte.
void print_done(std::uint64_t removed) {
  std::printf("Done! %llu Servers removed.\n", static_cast<unsigned long long>(removed));
}

}  // namespace

// Every block is filtered whole into an output of the room that needs, and written at once; the
// filter's own appends are then the only copy the kept bytes take.
// The filter only leaves lines out and gives a bare LF its CR, so a text from which no line went
// is the text read exactly when it is as long: the sizes tell it without a second copy.
replacement_status copy_kept_lines(std::FILE* in, std::FILE* out, const server_line_rule& rule,
                                   std::uint64_t* removed, bool* unchanged,
                                   const removed_line_sink& keep) {
  char output[filter_output_room(text_reader::default_block)];
  char removed_output[filter_output_room(text_reader::default_block)];
  byte_block kept{output, 0};
  byte_block gone{removed_output, 0};
  unfinished_line line;
  std::uint64_t read = 0;
  std::uint64_t written_in_all = 0;
  *removed = 0;
  const replacement_status result =
      read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
        *removed += filter_server_lines(&line, bytes, count, last, &kept, rule, find_line_ends,
                                        keep ? &gone : nullptr);
        read += count;
        written_in_all += kept.used;
        const bool written =
            (kept.used == 0 || out == nullptr || write_file_bytes(out, output, kept.used)) &&
            (gone.used == 0 || keep(removed_output, gone.used));
        kept.used = 0;
        gone.used = 0;
        return written;
      });
  *unchanged = *removed == 0 && written_in_all == read;
  return result;
}

bool count_lines_in(std::FILE* in, server_line_counts* counts) {
  unfinished_line line;
  *counts = {};
  const replacement_status read =
      read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
        const server_line_counts block = count_server_lines(&line, bytes, count, last);
        add_server_line_counts(counts, block);
        return true;
      });
  return read == replacement_status::done;
}

bool count_general_con(const game_drives& drives, const std::string& profile_dir,
                       server_line_counts* counts) {
  system_path path;
  std::FILE* file = system_path_of(drives, profile_dir + "General.con", &path)
                        ? open_file_for_reading(path)
                        : nullptr;
  if (file == nullptr) return false;
  const bool counted = count_lines_in(file, counts);
  const int error = errno;
  std::fclose(file);
  errno = error;
  return counted;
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
  removed_lines kept;
  if (status == replacement_status::done) {
    // The kept lines go out in whole blocks of their own; a stream buffer would only split and
    // copy them.
    std::setvbuf(r.copy, nullptr, _IONBF, 0);
    std::uint64_t removed = 0;
    bool unchanged = false;
    // What the sink needs, behind one pointer, which a std::function holds without allocating.
    const struct {
      removed_lines* kept;
      const game_drives& drives;
      const std::string& path;
      std::FILE* original;
    } keeping{&kept, drives, path, r.original};
    replacement_status copied = copy_kept_lines(
        r.original, r.copy, rule, &removed, &unchanged,
        [to = &keeping](const char* bytes, std::size_t count) {
          return add_removed_lines(to->kept, to->drives, to->path, to->original, bytes, count);
        });
    // The removed lines go on the disk before General.con is replaced; when they cannot, the
    // cleaning fails as for a failed write, and its text names them (print_cleaning_failure).
    if (copied == replacement_status::done && !unchanged && !keep_removed_lines(&kept)) {
      copied = replacement_status::write_failed;
    }
    if (copied != replacement_status::done || unchanged) {
      // Unchanged, General.con stays the very file it is: a save that is under way, one that has
      // emptied it and not yet written it, say, then lands in the file that stays, not in one
      // replaced.
      r.error = errno;
      rollback_replacement(&r);
      status = copied;
    } else {
      status = commit_replacement(&r);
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
  print_cleaning_failure(status, r, kept);
  return status_failed;
}
