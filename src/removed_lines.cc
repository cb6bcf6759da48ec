#include "removed_lines.h"

#include <cerrno>
#include <string_view>

#include "out_of_memory.h"
#include "profile.h"
#include "text_file.h"

namespace {

bool fail(removed_lines* kept) {
  kept->failed = true;
  kept->error = errno;
  return false;
}

// Where the complete lines of the file end: after its last LF, or at its start. Only a crash while
// adding leaves bytes after that, and it reads back from the end no further than they reach.
bool find_end_of_lines(std::FILE* file, std::uint64_t size, std::uint64_t* end) {
  char block[4096];
  std::uint64_t at = size;
  while (at > 0) {
    const std::size_t take = at < sizeof block ? static_cast<std::size_t>(at) : sizeof block;
    bool failed = false;
    if (!seek_file(file, at - take) || read_file_bytes(file, block, take, &failed) != take) {
      if (!failed) errno = EIO;  // shorter than its size said: changed meanwhile
      return false;
    }
    for (std::size_t i = take; i > 0; --i) {
      if (block[i - 1] == '\n') {
        *end = at - take + i;
        return true;
      }
    }
    at -= take;
  }
  *end = 0;
  return true;
}

// Opens the file, made when missing. Another run that still holds it (it has put its General.con
// in place or given up, and closes the file next) is waited out as a writer of General.con is.
std::FILE* open_held_for_adding(const system_path& path, bool* created) {
  std::FILE* file = open_file_for_adding(path, created);
  for (unsigned waited_ms = 0;
       file == nullptr && errno == EWOULDBLOCK && waited_ms < hold_wait_ms;) {
    waited_ms += pause_and_count(hold_poll_ms);
    file = open_file_for_adding(path, created);
  }
  return file;
}

bool open_removed_lines(removed_lines* kept, const game_drives& drives,
                        const std::string& general_con_path, std::FILE* general_con) {
  if (!removed_lines_path(drives, general_con_path, &kept->path)) return fail(kept);
  kept->file = open_held_for_adding(kept->path, &kept->created);
  if (kept->file == nullptr) return fail(kept);
  // The removed lines come in whole blocks of their own; a stream buffer would only split them.
  std::setvbuf(kept->file, nullptr, _IONBF, 0);
  file_state state;
  if (!keep_file_attributes(kept->file, general_con) || !read_file_state(kept->file, &state) ||
      !find_end_of_lines(kept->file, state.size, &kept->kept_before) ||
      (kept->kept_before < state.size && !truncate_file(kept->file, kept->kept_before)) ||
      !seek_file(kept->file, kept->kept_before)) {
    fail(kept);
    // Nothing of this run's is in it yet: a file made here goes, one made before stays as it is.
    if (kept->created) remove_file(kept->path);
    std::fclose(kept->file);
    kept->file = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool removed_lines_path(const game_drives& drives, const std::string& general_con_path,
                        system_path* path) {
  std::string game_path;
  // The game's paths name folders with backslashes, and paths the system takes as they stand
  // with slashes as well.
  const std::size_t folder_end = general_con_path.find_last_of("\\/") + 1;  // 0 for none
  return join_path(&game_path, std::string_view(general_con_path).substr(0, folder_end),
                   removed_lines_name) &&
         system_path_of(drives, game_path, path);
}

bool add_removed_lines(removed_lines* kept, const game_drives& drives,
                       const std::string& general_con_path, std::FILE* general_con,
                       const char* bytes, std::size_t count) {
  if (count == 0) return true;
  if (kept->file == nullptr && !open_removed_lines(kept, drives, general_con_path, general_con)) {
    return false;
  }
  return write_file_bytes(kept->file, bytes, count) || fail(kept);
}

bool keep_removed_lines(removed_lines* kept) {
  if (kept->file == nullptr) return true;
  if (!flush_file_to_disk(kept->file) || (kept->created && !flush_folder_to_disk(kept->path))) {
    return fail(kept);
  }
  return true;
}

void end_removed_lines(removed_lines* kept, bool replaced) {
  if (kept->file == nullptr) return;
  if (!replaced) {
    // The lines this run added are still in General.con; should cutting them off fail, they are
    // kept twice, and a putting back takes each once.
    if (kept->created) {
      remove_file(kept->path);
    } else if (truncate_file(kept->file, kept->kept_before)) {
      flush_file_to_disk(kept->file);
    }
  }
  std::fclose(kept->file);
  kept->file = nullptr;
}

removed_lines_read read_removed_lines(const system_path& path,
                                      const std::function<bool(std::string_view line)>& each) {
  std::FILE* file = open_file_for_reading(path);
  if (file == nullptr) {
    return errno == ENOENT ? removed_lines_read::missing : removed_lines_read::failed;
  }
  const removed_lines_read result = unless_out_of_memory(removed_lines_read::failed, [&] {
    line_splitter lines;
    lines.file = file;
    std::string line;
    while (read_line_block(&lines)) {
      std::string_view piece;
      while (next_line_piece(&lines, &piece)) {
        line.append(piece);
        if (!piece.ends_with('\n')) continue;  // it goes on in the next block
        if (!each(line)) return removed_lines_read::stopped;
        line.clear();
      }
    }
    // A last line without its line end, which only a crash while adding leaves, is left in
    // `line`: it is no line.
    return lines.failed ? removed_lines_read::failed : removed_lines_read::done;
  });
  const int error = errno;
  std::fclose(file);
  errno = error;
  return result;
}

bool clear_removed_lines(const system_path& path) {
  if (!remove_file(path)) {
    const int error = errno;
    if (path_exists(path)) {
      errno = error;
      return false;
    }
  }
  sync_folder_of(path);
  return true;
}
