// What only a POSIX system shows of General.con and its copy while a run holds them.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "resolved_path.h"
#include "system_calls.h"
#include "temp_dir.h"

namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes the file at `path` anew with the same length and then puts its times back, as a program
// may: only the change time, which no program can set, still tells the save.
void rewrite_with_times_put_back(const std::string& path) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The change time moves on with the system's coarse clock: the rewrite is made again until it
  // has, which is at once but on a fast machine.
  struct stat after;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const int other = open(path.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(pwrite(other, "A\r\nB\r\n", 6, 0), 6);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(other, times), 0);
    close(other);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    if (!same_time(after.st_ctim, before.st_ctim)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_TRUE(same_time(after.st_mtim, before.st_mtim));
  ASSERT_TRUE(same_time(after.st_atim, before.st_atim));
  ASSERT_FALSE(same_time(after.st_ctim, before.st_ctim)) << "the clock never moved on";
}

// What another program may do to General.con while a run holds it open, beyond what every system
// shows: a save that replaces it by a rename, a deletion, and a save that hides its times.
TEST(FileState, ChangeByAnotherProgramThatOnlyPosixShowsIsSeen) {
  const struct {
    const char* what;
    std::function<void(const temp_dir&, const std::string&)> change;
  } cases[] = {
      {"replaced",
       [](const temp_dir& dir, const std::string& path) {
         ASSERT_EQ(std::rename(dir.write("saved", "a\r\nb\r\n").c_str(), path.c_str()), 0);
       }},
      {"deleted",
       [](const temp_dir&, const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); }},
      {"written anew, the same size, its times put back",
       [](const temp_dir&, const std::string& path) { rewrite_with_times_put_back(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const std::string path = dir.write("General.con", "a\r\nb\r\n");
    std::FILE* file = open_file_to_replace(resolved(path));
    ASSERT_NE(file, nullptr);
    file_state state;
    ASSERT_TRUE(read_file_state(file, &state));
    c.change(dir, path);
    EXPECT_EQ(check_file_unchanged(resolved(path), state), file_check::changed);
    std::fclose(file);
  }
}

// Another run's copy, which that run puts in place over General.con after this run has opened it
// and before it locks it: what this run opened is then that run's new General.con, which it must
// leave alone, and it makes a copy of its own.
std::string moved_copy;
std::string moved_to;
bool put_in_place_at_lock(const char* name) {
  if (std::string(name) == "flock" && !moved_copy.empty()) {
    EXPECT_EQ(std::rename(moved_copy.c_str(), moved_to.c_str()), 0);
    moved_copy.clear();
  }
  return false;
}

TEST(HeldCopy, PutInPlaceByItsRunBeforeItIsLockedIsLeftToThatRun) {
  temp_dir dir;
  moved_to = dir.write("General.con", "old\r\n");
  moved_copy = dir.write("General.con.tmp", "another run's\r\n");
  set_system_call_hook(put_in_place_at_lock);
  std::FILE* copy = create_file_for_writing(resolved(dir.path + "General.con.tmp"));
  set_system_call_hook(nullptr);
  EXPECT_TRUE(moved_copy.empty()) << "the lock was never taken";
  ASSERT_NE(copy, nullptr) << "errno " << errno;
  ASSERT_EQ(std::fwrite("mine\r\n", 1, 6, copy), 6u);
  ASSERT_EQ(std::fclose(copy), 0);
  EXPECT_EQ(dir.read("General.con"), "another run's\r\n");
  EXPECT_EQ(dir.read("General.con.tmp"), "mine\r\n");
}

}  // namespace
