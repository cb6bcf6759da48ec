// A save that another program has under way when a cleaning runs, and a General.con with more
// than one name. A program that holds General.con open for writing at the read is waited for
// about a second and then left to its save; on Linux, one that opens it for writing during the
// run breaks the run's read lease, which counts as a change, and gets the file at once. Where no
// lease is to be had, the run goes on as it did without one. A second name keeps the old
// settings, and the run says so.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "general_con.h"
#include "replacement.h"
#include "status.h"
#include "system_calls.h"
#include "temp_dir.h"

namespace {

const std::string old_text =
    "GeneralSettings.setSortOrder 0\r\n"
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n"
    "GeneralSettings.setMaxBots 16\r\n";
const std::string old_cleaned =
    "GeneralSettings.setSortOrder 0\r\nGeneralSettings.setMaxBots 16\r\n";
// The other program's save: longer than the old text, so that a half of it is no whole file.
const std::string saved_text =
    "GeneralSettings.setSortOrder 1\r\n"
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0\r\n"
    "GeneralSettings.addServerHistory \"138.197.130.124\" 29900 \"Weekend Warriors\" 78\r\n"
    "GeneralSettings.setMaxBots 8\r\n";
const std::string saved_cleaned =
    "GeneralSettings.setSortOrder 1\r\nGeneralSettings.setMaxBots 8\r\n";
const std::string being_written_text =
    "Error! Another program is writing \"General.con\"; it was left as that program writes it, "
    "and nothing was removed.\n";
const std::string changed_text =
    "Error! Another program changed \"General.con\" during the cleaning (the game saving it?).\n"
    "It was left as that program wrote it; nothing was removed.\n";

#ifdef _WIN32
const char* const pause_call = "Sleep";
const char* const copy_sync_call = "FlushFileBuffers";
#else
const char* const pause_call = "nanosleep";
const char* const copy_sync_call = "fsync";
#endif

// What the other program does at a system call of the cleaning, the first time it comes, and how
// often the pause between tries to open General.con came.
struct plan {
  const char* call = nullptr;
  std::function<void()> act;
  bool done = false;
  int pauses = 0;
};
plan planned;
bool act_as_planned(const char* name) {
  if (std::strcmp(name, pause_call) == 0) ++planned.pauses;
  if (!planned.done && planned.call != nullptr && std::strcmp(name, planned.call) == 0) {
    planned.done = true;  // before the act, whose own calls pass the hook too
    planned.act();
  }
  return false;
}

struct cleaning {
  int status = 0;
  std::string out;
  std::string err;
};

cleaning clean(const temp_dir& dir) {
  cleaning c;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  set_system_call_hook(act_as_planned);
  c.status = clean_general_con(dir.path);
  set_system_call_hook(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

class SaveUnderWay : public testing::Test {
 protected:
  void TearDown() override {
    set_system_call_hook(nullptr);
    planned = {};
    if (writer != nullptr) std::fclose(writer);
  }
  std::string general() const { return dir.path + "General.con"; }
  temp_dir dir;
  std::FILE* writer = nullptr;  // the other program's stream of General.con
};

// The two saves of the players' reports, each held open through the run: one that emptied
// General.con, wrote half and stalled, and one that opened it and saves in place only after the
// run. The run waits for them in vain and leaves General.con to them: nothing of the save is lost.
TEST_F(SaveUnderWay, WriterThatHoldsGeneralConThroughTheRunKeepsItsSave) {
  const struct {
    const char* what;
    const char* mode;
    std::string before;  // what the writer has written when the run starts
  } cases[] = {
      {"emptied it, wrote half, stalled", "wb", saved_text.substr(0, saved_text.size() / 2)},
      {"holds it open, saves in place afterwards", "r+b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("General.con", old_text);
    writer = std::fopen(general().c_str(), c.mode);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(std::fwrite(c.before.data(), 1, c.before.size(), writer), c.before.size());
    ASSERT_EQ(std::fflush(writer), 0);
    planned = {};
    const cleaning run = clean(dir);
    EXPECT_EQ(run.status, status_failed);
    EXPECT_EQ(run.out, being_written_text);
    EXPECT_EQ(run.err, "");
    // 1, 2, 4 ... 512 ms: about a second.
    EXPECT_EQ(planned.pauses, 10) << "the writer was not waited for as long as it should be";
    EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));

    ASSERT_EQ(std::fseek(writer, 0, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(saved_text.data(), 1, saved_text.size(), writer), saved_text.size());
    ASSERT_EQ(std::fclose(writer), 0);
    writer = nullptr;
    EXPECT_EQ(dir.read("General.con"), saved_text);
  }
}

// A writer that finishes its save within the wait: the run reads the save and cleans it. (On
// Windows a writer that lets others write, as fopen's does, is not waited for before the read, but
// only at the rename, so the writer here lets others read alone.)
TEST_F(SaveUnderWay, WriterThatFinishesWithinTheWaitHasItsSaveCleaned) {
  dir.write("General.con", old_text);
#ifdef _WIN32
  writer = _fsopen(general().c_str(), "wb", _SH_DENYWR);
#else
  writer = std::fopen(general().c_str(), "wb");
#endif
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(std::fwrite(saved_text.data(), 1, 10, writer), 10u);
  ASSERT_EQ(std::fflush(writer), 0);
  planned = {pause_call, [&] {
               ASSERT_EQ(std::fwrite(saved_text.data() + 10, 1, saved_text.size() - 10, writer),
                         saved_text.size() - 10);
               ASSERT_EQ(std::fclose(writer), 0);
               writer = nullptr;
             }};
  const cleaning run = clean(dir);
  EXPECT_TRUE(planned.done) << "the run never waited for the writer";
  EXPECT_EQ(run.out, "Done! 2 Servers removed.\n");
  EXPECT_EQ(run.status, status_ok);
  EXPECT_EQ(dir.read("General.con"), saved_cleaned);
}

// A General.con with a second name: the cleaning puts its new file under the one name, and says
// that the other keeps the old settings. With nothing to remove, nothing is replaced, and nothing
// is said.
TEST_F(SaveUnderWay, SecondNameOfGeneralConIsSaidToKeepTheOldSettings) {
  const struct {
    const char* what;
    std::string text;
    bool second_name;
    std::string cleaned;
    std::string err_end;  // how standard error ends; empty: it is empty
  } cases[] = {
      {.what = "a second name",
       .text = old_text,
       .second_name = true,
       .cleaned = old_cleaned,
       .err_end = "General.con\": its other names (hard links) keep the old settings\n"},
      {.what = "one name",
       .text = old_text,
       .second_name = false,
       .cleaned = old_cleaned,
       .err_end = ""},
      {.what = "a second name, nothing to remove",
       .text = old_cleaned,
       .second_name = true,
       .cleaned = old_cleaned,
       .err_end = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path + "Backup.con");
    dir.write("General.con", c.text);
    if (c.second_name) {
      std::error_code error;
      std::filesystem::create_hard_link(general(), dir.path + "Backup.con", error);
      if (error) GTEST_SKIP() << "no hard link can be made here: " << error.message();
    }
    const cleaning run = clean(dir);
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(dir.read("General.con"), c.cleaned);
    if (c.err_end.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.front(), '"') << run.err;
      EXPECT_TRUE(run.err.ends_with(c.err_end)) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    if (c.second_name) {
      EXPECT_EQ(dir.read("Backup.con"), c.text);
    }
  }
}

#ifndef _WIN32

// Whether this process gets read leases on files in `dir` (not on NFS or some FUSE file systems).
bool leases_here(const temp_dir& dir) {
  const std::string probe = dir.write("lease-probe", "x");
  const int fd = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  const bool taken = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) close(fd);
  std::filesystem::remove(probe);
  return taken;
}

// A program that opens General.con for writing while the run copies, and writes nothing, so that
// the size and times tell nothing: only the broken lease does. Its open, asked for without
// waiting, finds the lease there (EWOULDBLOCK) and breaks it; the run gives it up at once, so the
// next open gets the file. This process is the writer and the lease holder alike, with one thread,
// so that the lease-break signal has come and been handled when the first open returns.
TEST_F(SaveUnderWay, OpenForWritingDuringTheRunBreaksTheLeaseAndCountsAsAChange) {
  if (!leases_here(dir)) GTEST_SKIP() << "the file system here grants no read leases";
  dir.write("General.con", old_text);
  int first_open_error = 0;
  bool second_open = false;
  planned = {copy_sync_call, [&] {
               int fd = open(general().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
               first_open_error = fd < 0 ? errno : 0;
               if (fd >= 0) close(fd);
               fd = open(general().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
               second_open = fd >= 0;
               if (fd >= 0) close(fd);
             }};
  const cleaning run = clean(dir);
  ASSERT_TRUE(planned.done) << "the run never synced its copy";
  EXPECT_EQ(first_open_error, EWOULDBLOCK) << "no lease held General.con during the run";
  EXPECT_TRUE(second_open) << "the lease was not given up when it was broken";
  EXPECT_EQ(run.out, changed_text);
  EXPECT_EQ(run.status, status_failed);
  EXPECT_EQ(dir.read("General.con"), old_text);
  EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));
}

// Where no lease is to be had, here on a General.con that the player (nobody) does not own but
// may write, the run cleans as it did before leases, says nothing more, and does not see a writer
// that holds the file open. The player runs in a child of this process.
TEST_F(SaveUnderWay, WithoutALeaseTheRunGoesOnAsBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the cleaning as another user";
  constexpr uid_t nobody = 65534;
  constexpr int unreachable = 125;  // the child's status when it cannot reach the folder
  dir.write("General.con", old_text);
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  ASSERT_EQ(chmod(general().c_str(), 0666), 0);
  writer = std::fopen(general().c_str(), "r+b");
  ASSERT_NE(writer, nullptr);
  const std::string out_file = dir.path + "out";
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::fclose(writer);  // the writer is the parent's
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 ||
        access(dir.path.c_str(), W_OK | X_OK) != 0 ||
        std::freopen(out_file.c_str(), "w", stdout) == nullptr ||
        std::freopen((out_file + ".err").c_str(), "w", stderr) == nullptr) {
      _exit(unreachable);
    }
    const int status = clean_general_con(dir.path);
    std::fflush(nullptr);
    _exit(status == status_ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == unreachable) {
    GTEST_SKIP() << "the user nobody cannot reach or write " << dir.path;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("out"), "Done! 1 Servers removed.\n");
  EXPECT_EQ(dir.read("out.err"), "");
  EXPECT_EQ(dir.read("General.con"), old_cleaned);
}

#endif  // _WIN32

}  // namespace
