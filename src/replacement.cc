#include "replacement.h"

#include <cerrno>
#include <functional>
#include <new>

namespace {

replacement_status fail(replacement* r, replacement_status status, int error) {
  r->error = error;
  return status;
}

void close_original(replacement* r) {
  if (r->original != nullptr) std::fclose(r->original);
  r->original = nullptr;
}

// A writer that holds the target open is given about a second in all to finish its save: a
// moment's hold (a program that writes its save at once) is waited out, a stalled one is not. It
// is looked for every 2 ms, so that the run goes on within a few milliseconds of its close, and
// the wait is said once it has lasted long enough to be seen.
constexpr unsigned writer_wait_ms = hold_wait_ms;
constexpr unsigned writer_poll_ms = hold_poll_ms;
constexpr unsigned seen_wait_ms = 100;

// The rest of a begin, once the target is open as r->original.
replacement_status begin_with_original(replacement* r, const game_drives& drives,
                                       const std::string& path) {
  if (!read_file_state(r->original, &r->read_state)) {
    const int error = errno;
    close_original(r);
    return fail(r, replacement_status::read_failed, error);
  }
  if (!path_beside(drives, path, r->target, r->through_link, ".tmp", &r->copy_path)) {
    close_original(r);
    return fail(r, replacement_status::out_of_memory, ENOMEM);
  }
  r->copy = create_file_for_writing(r->copy_path);
  if (r->copy == nullptr) {
    const int error = errno;
    close_original(r);
    return fail(r, replacement_status::copy_refused, error);
  }
  return replacement_status::done;
}

// Whether the target failed to open because another program holds it, which a wait may outlast.
bool held_by_another_program(int error) {
  return error == EBUSY || error == target_locked_error;
}

replacement_status fail_to_open(replacement* r) {
  const int error = errno;
  if (error == EBUSY) return fail(r, replacement_status::target_being_written, error);
  if (error == target_locked_error) return fail(r, replacement_status::target_locked, error);
  return fail(r, replacement_status::target_unreadable, error);
}

}  // namespace

replacement_status begin_replacement(replacement* r, const game_drives& drives,
                                     const std::string& path) {
  // A target that is a link stays one: the file it leads to is the one replaced, and its copy is
  // made beside that file.
  r->original = system_path_of(drives, path, &r->given) &&
                        follow_links(r->given, &r->target, &r->through_link)
                    ? open_file_to_replace(r->target)
                    : nullptr;
  if (r->original == nullptr) return fail_to_open(r);
  return begin_with_original(r, drives, path);
}

replacement_status begin_replacement_after_writer(replacement* r, const game_drives& drives,
                                                  const std::string& path,
                                                  const std::function<void()>& long_wait) {
  unsigned waited_ms = 0;
  bool said = false;
  while (waited_ms < writer_wait_ms) {
    if (!said && waited_ms >= seen_wait_ms) {
      said = true;
      if (long_wait) long_wait();
    }
    waited_ms += pause_and_count(writer_poll_ms);
    r->original = open_file_to_replace(r->target);
    if (r->original != nullptr) return begin_with_original(r, drives, path);
    if (!held_by_another_program(errno)) break;
  }
  return fail_to_open(r);
}

void rollback_replacement(replacement* r) {
  close_original(r);
  if (r->copy == nullptr) return;
  remove_file(r->copy_path);
  std::fclose(r->copy);
  r->copy = nullptr;
}

replacement_status commit_replacement(replacement* r) {
  // Before the sync and the rename, so that the new file never stands in place with the wrong
  // owner, mode or ACL.
  if (!keep_file_attributes(r->copy, r->original)) {
    const int error = errno;
    rollback_replacement(r);
    return fail(r, replacement_status::write_failed, error);
  }
  // Where an open file cannot be replaced (Windows), the original is closed now; elsewhere it
  // stays open up to the rename, since its lease tells of a writer until then.
  if (open_file_blocks_replacement()) close_original(r);
  if (!flush_file_to_disk(r->copy)) {
    const int error = errno;
    rollback_replacement(r);
    return fail(r, replacement_status::write_failed, error);
  }
  // The last looks, that the target is unchanged and that no program opened it for writing, are
  // made in replace_file once all else is ready: a save that begins after them and before the
  // rename is the one that is still lost. The lease's look, one call, comes last.
  file_check look = file_check::unchanged;
  const auto target_unchanged = [r, &look] {
    look = check_file_unchanged(r->target, r->read_state);
    if (look == file_check::unchanged && r->original != nullptr) {
      look = check_no_writer_came(r->original);
    }
    return look == file_check::unchanged;
  };
  // The copy stays open until it has its new name, so that no other run empties it or puts it in
  // place before then. Its data reached the disk with the sync above; closing it loses nothing.
  const bool replaced = replace_file(r->copy_path, r->target, target_unchanged);
  const int error = errno;
  if (look != file_check::unchanged) {
    rollback_replacement(r);
    return look == file_check::changed ? fail(r, replacement_status::target_changed, 0)
                                       : fail(r, replacement_status::read_failed, error);
  }
  if (!replaced && error == target_held_error) {
    // Another program holds the target open and kept it from being replaced all along: as when
    // it held it at begin, it is left to that program, and no copy stays.
    rollback_replacement(r);
    return fail(r, replacement_status::target_being_written, error);
  }
  close_original(r);
  r->copy_left = !replaced && path_exists(r->copy_path);
  // Closed before the folder's sync, which may take a while: on Windows its handle, which shares
  // nothing, would keep every other program from opening the new General.con meanwhile.
  std::fclose(r->copy);
  r->copy = nullptr;
  if (!replaced) return fail(r, replacement_status::rename_failed, error);
  sync_folder_of(r->target);
  return replacement_status::done;
}
