// A save that another program has under way when a cleaning runs, and a General.con with more
// than one name. A program that holds General.con open for writing at the read is left to its
// save at once when what it holds needs no cleaning, and otherwise waited for about a second,
// looked for every few milliseconds; on Linux, one that opens it for writing during the run
// breaks the run's read lease, which counts as a change, and gets the file at once, as it does
// while a terminal has the run stopped. Where no lease is to be had, the run goes on as it did
// without one. A second name keeps the old settings, and the run says so.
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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "other_user.h"
#endif

#include "files.h"
#include "general_con.h"
#include "replacement.h"
#include "resolved_path.h"
#include "status.h"
#include "system_calls.h"
#include "temp_dir.h"
#include "tool_texts.h"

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

#ifdef _WIN32
const char* const pause_call = "Sleep";
const char* const copy_sync_call = "FlushFileBuffers";
#else
const char* const pause_call = "nanosleep";
const char* const copy_sync_call = "fsync";
#endif

// What the other program does at a system call of the cleaning, at its `at`-th occurrence, and
// how often the pause between tries to open General.con came. With `cut_pauses` no pause is
// made: each counts as long as it was asked to be, and the test need not wait for it.
struct plan {
  const char* call = nullptr;
  std::function<void()> act;
  int at = 1;
  bool cut_pauses = false;
  bool done = false;
  int pauses = 0;
  int seen = 0;  // occurrences of `call` so far
};
plan planned;
bool act_as_planned(const char* name) {
  const bool pause = std::strcmp(name, pause_call) == 0;
  if (pause) ++planned.pauses;
  if (!planned.done && planned.call != nullptr && std::strcmp(name, planned.call) == 0 &&
      ++planned.seen == planned.at) {
    planned.done = true;  // before the act, whose own calls pass the hook too
    planned.act();
  }
  return pause && planned.cut_pauses;
}

struct cleaning {
  int status = 0;
  std::string out;
  std::string err;
};

cleaning clean(const temp_dir& dir, const server_line_rule& rule = every_server_line) {
  cleaning c;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  set_system_call_hook(act_as_planned);
  c.status = clean_general_con(no_place, dir.path, rule);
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
  // The writer writes its whole save from the start and closes the file: it must land whole.
  void finish_the_save() {
    ASSERT_EQ(std::fseek(writer, 0, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(saved_text.data(), 1, saved_text.size(), writer), saved_text.size());
    ASSERT_EQ(std::fclose(writer), 0);
    writer = nullptr;
    EXPECT_EQ(dir.read("General.con"), saved_text);
  }
  temp_dir dir;
  std::FILE* writer = nullptr;  // the other program's stream of General.con
};

// The two saves of the players' reports, each held open through the run: one that emptied
// General.con, wrote half and stalled, and one that opened it and saves in place only after the
// run. Each holds server lines, so the run waits for them, in vain, and leaves General.con to
// them: nothing of the save is lost.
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
    planned.cut_pauses = true;
    const cleaning run = clean(dir);
    EXPECT_EQ(run.status, status_failed);
    EXPECT_EQ(run.out, general_con_being_written_text);
    EXPECT_EQ(run.err, "");
    // 512 pauses of 2 ms, about a second; fewer only where the machine held the run up for longer
    // than a pause between two of them, which counts as waiting.
    EXPECT_LE(planned.pauses, 512) << "the writer was waited for too long";
    EXPECT_GE(planned.pauses, 256) << "the writer was not waited for as long as it should be";
    EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));

    finish_the_save();
  }
}

// A writer that finishes its save within the wait: the run reads the save and cleans it, and
// looks for the writer's close often enough to go on at its next look, within a few milliseconds:
// the writer closes at the third pause, and no fourth one comes. What it had written when the run
// began holds a server line, half of one, which is worth waiting for. (On Windows a writer that
// lets others write, as fopen's does, is not waited for before the read but only at the rename,
// so the writer here lets others read alone.)
TEST_F(SaveUnderWay, WriterThatFinishesWithinTheWaitHasItsSaveCleaned) {
  constexpr std::size_t begun = 80;
  ASSERT_NE(saved_text.substr(0, begun).find("addFavouriteServer"), std::string::npos);
  dir.write("General.con", old_text);
#ifdef _WIN32
  writer = _fsopen(general().c_str(), "wb", _SH_DENYWR);
#else
  writer = std::fopen(general().c_str(), "wb");
#endif
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(std::fwrite(saved_text.data(), 1, begun, writer), begun);
  ASSERT_EQ(std::fflush(writer), 0);
  planned = {.call = pause_call,
             .act =
                 [&] {
                   ASSERT_EQ(
                       std::fwrite(saved_text.data() + begun, 1, saved_text.size() - begun, writer),
                       saved_text.size() - begun);
                   ASSERT_EQ(std::fclose(writer), 0);
                   writer = nullptr;
                 },
             .at = 3};
  const cleaning run = clean(dir);
  EXPECT_TRUE(planned.done) << "the run never waited for the writer";
  EXPECT_EQ(planned.pauses, 3) << "the run did not go on at its first look after the close";
  EXPECT_EQ(run.out, done_text(2));
  EXPECT_EQ(run.status, status_ok);
  EXPECT_EQ(dir.read("General.con"), saved_cleaned);
}

// A writer that holds General.con open, whose text needs no cleaning as it stands: the run says
// "Done! 0" at once, without a pause, and writes nothing, neither General.con nor a copy; the
// writer's save then lands whole. A bare LF, which the cleaning gives its CR, is a change, and is
// waited for as a server line is.
TEST_F(SaveUnderWay, WriterThatHoldsATextThatNeedsNoCleaningIsLeftToItAtOnce) {
  const std::string favourite_only =
      "GeneralSettings.setSortOrder 0\r\n"
      "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0\r\n";
  const struct {
    const char* what;
    const char* mode;
    std::string text;  // what General.con holds when the run starts
    server_line_rule rule;
    bool left_at_once;
  } cases[] = {
      {"emptied it, wrote the settings before the servers", "wb",
       "GeneralSettings.setSortOrder 1\r\n", every_server_line, true},
      {"holds a cleaned text open", "r+b", old_cleaned, every_server_line, true},
      {"only favourites, which stay", "r+b", favourite_only, cleaning_rule(true), true},
      {"a bare LF", "r+b", "GeneralSettings.setSortOrder 1\n", every_server_line, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A writer that empties the file writes the text itself; one that holds it open finds it.
    const bool empties = c.mode[0] == 'w';
    dir.write("General.con", empties ? old_text : c.text);
    writer = std::fopen(general().c_str(), c.mode);
    ASSERT_NE(writer, nullptr);
    if (empties) {
      ASSERT_EQ(std::fwrite(c.text.data(), 1, c.text.size(), writer), c.text.size());
      ASSERT_EQ(std::fflush(writer), 0);
    }
    const auto written_at = std::filesystem::last_write_time(general());
    planned = {};
    planned.cut_pauses = true;
    const cleaning run = clean(dir, c.rule);
    if (c.left_at_once) {
      EXPECT_EQ(run.status, status_ok);
      EXPECT_EQ(run.out, done_text(0));
      EXPECT_EQ(planned.pauses, 0) << "the run waited for the writer";
    } else {
      EXPECT_EQ(run.status, status_failed);
      EXPECT_EQ(run.out, general_con_being_written_text);
      EXPECT_GT(planned.pauses, 0) << "the run did not wait for the writer";
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("General.con"), c.text);
    EXPECT_EQ(std::filesystem::last_write_time(general()), written_at);
    EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));

    finish_the_save();
  }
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

// The kept lines while another run still holds them (it has put its General.con in place, or given
// up, and closes them next): the run waits for them as for a writer, adds its own after the other
// run's once they are let go, and adds nothing meanwhile, which that run could still cut off again.
// Held through the whole wait, the cleaning fails and General.con stays as it was.
TEST_F(SaveUnderWay, KeptLinesThatAnotherRunHoldsAreWaitedForAndNeverAddedToMeanwhile) {
  const std::string others =
      "GeneralSettings.addServerHistory \"138.197.130.124\" 29900 \"Weekend Warriors\" 78\r\n";
  const std::string ours =
      "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n";
  const struct {
    const char* what;
    int let_go_at;  // the pause at which the other run closes them; 0: never
    int status;
    std::string out;
    std::string general_con;
    std::string kept;
  } cases[] = {
      {"let go within the wait", 3, status_ok, done_text(1), old_cleaned, others + ours},
      {"held through the wait", 0, status_failed,
       keeping_failure("another run of Quorvane holds it"), old_text, others},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("General.con", old_text);
    std::filesystem::remove(dir.path + "RemovedServers.txt");
    system_path kept_path;
    ASSERT_TRUE(system_path_of(no_place, dir.path + "RemovedServers.txt", &kept_path));
    bool created = false;
    std::FILE* other_run = open_file_for_adding(kept_path, &created);
    ASSERT_NE(other_run, nullptr);
    ASSERT_EQ(std::fwrite(others.data(), 1, others.size(), other_run), others.size());
    ASSERT_EQ(std::fflush(other_run), 0);
    planned = {.call = pause_call,
               .act =
                   [&] {
                     std::fclose(other_run);
                     other_run = nullptr;
                   },
               .at = c.let_go_at > 0 ? c.let_go_at : 1 << 30,
               .cut_pauses = true};
    const cleaning run = clean(dir);
    if (other_run != nullptr) std::fclose(other_run);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_GT(planned.pauses, 0) << "the run never waited for the other run";
    if (c.let_go_at > 0) {
      EXPECT_EQ(planned.pauses, c.let_go_at) << "the run did not go on at its first look after";
    }
    EXPECT_EQ(dir.read("General.con"), c.general_con);
    EXPECT_EQ(dir.read("RemovedServers.txt"), c.kept);
    EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));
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
  EXPECT_EQ(run.out, general_con_changed_text);
  EXPECT_EQ(run.status, status_failed);
  EXPECT_EQ(dir.read("General.con"), old_text);
  EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));
}

// A run that a terminal stops while it holds its lease (Ctrl+Z, or a background job's read or
// write of the terminal) gives the lease up first: a program that opens General.con for writing
// while the run is stopped gets it at once, asked for without waiting, and saves. Once the run
// goes on, the stop counts as a change: it refuses with the usual text and leaves the save as it
// is. The run is a child of this process in a process group of its own, where a stop is never
// discarded as in an orphaned group, and it is stopped while it waits at the copy's sync, under
// its lease.
TEST_F(SaveUnderWay, RunStoppedByTheTerminalGivesItsLeaseUpFirst) {
  if (!leases_here(dir)) GTEST_SKIP() << "the file system here grants no read leases";
  const struct {
    const char* what;
    int stop;
  } stops[] = {
      {"Ctrl+Z", SIGTSTP}, {"a background read", SIGTTIN}, {"a background write", SIGTTOU}};
  for (const auto& c : stops) {
    SCOPED_TRACE(c.what);
    dir.write("General.con", old_text);
    int at_sync[2];
    int go_on[2];
    ASSERT_EQ(pipe(at_sync), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const std::string out_file = dir.path + "out";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);
      signal(c.stop, SIG_DFL);  // as a shell leaves it, whatever this test inherited
      if (std::freopen(out_file.c_str(), "w", stdout) == nullptr) _exit(125);
      planned.call = copy_sync_call;
      planned.act = [&] {
        char byte = 0;
        if (write(at_sync[1], "s", 1) != 1) _exit(125);
        while (read(go_on[0], &byte, 1) < 0 && errno == EINTR) {
        }
      };
      set_system_call_hook(act_as_planned);
      const int status = clean_general_con(no_place, dir.path);
      std::fflush(nullptr);
      _exit(status == status_ok ? 0 : 1);
    }
    close(at_sync[1]);
    close(go_on[0]);
    char byte = 0;
    const bool at_the_sync = read(at_sync[0], &byte, 1) == 1;
    int status = 0;
    bool stopped = false;
    int open_error = -1;
    if (at_the_sync && kill(child, c.stop) == 0 && waitpid(child, &status, WUNTRACED) == child) {
      stopped = WIFSTOPPED(status);
    }
    if (stopped) {
      const int fd = open(general().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      open_error = fd < 0 ? errno : 0;
      if (fd >= 0) {
        EXPECT_EQ(pwrite(fd, saved_text.data(), saved_text.size(), 0),
                  static_cast<ssize_t>(saved_text.size()));
        EXPECT_EQ(close(fd), 0);
      }
    }
    kill(child, SIGCONT);
    EXPECT_EQ(write(go_on[1], "g", 1), 1);
    close(at_sync[0]);
    close(go_on[1]);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(at_the_sync) << "the run never synced its copy";
    ASSERT_TRUE(stopped) << "the run was not stopped";
    EXPECT_EQ(open_error, 0) << "the stopped run still held its lease: "
                             << std::strerror(open_error);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(dir.read("out"), general_con_changed_text);
    EXPECT_EQ(dir.read("General.con"), open_error == 0 ? saved_text : old_text);
    EXPECT_FALSE(std::filesystem::exists(general() + ".tmp"));
  }
}

// A stop that the run was started to ignore (as some launchers start their tools) stays ignored
// while the run holds its lease, and a stop that it was not is caught there.
TEST_F(SaveUnderWay, StopThatTheRunWasStartedToIgnoreStaysIgnoredUnderTheLease) {
  if (!leases_here(dir)) GTEST_SKIP() << "the file system here grants no read leases";
  dir.write("General.con", old_text);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  struct sigaction stop_before;
  struct sigaction read_before;
  ASSERT_EQ(sigaction(SIGTSTP, &ignore, &stop_before), 0);
  ASSERT_EQ(sigaction(SIGTTIN, &by_default, &read_before), 0);
  struct sigaction stop_then = {};
  struct sigaction read_then = {};
  planned.call = copy_sync_call;
  planned.act = [&] {
    sigaction(SIGTSTP, nullptr, &stop_then);
    sigaction(SIGTTIN, nullptr, &read_then);
  };
  const cleaning run = clean(dir);
  sigaction(SIGTSTP, &stop_before, nullptr);
  sigaction(SIGTTIN, &read_before, nullptr);
  ASSERT_TRUE(planned.done) << "the run never synced its copy";
  EXPECT_TRUE(stop_then.sa_handler == SIG_IGN) << "an ignored stop was caught";
  EXPECT_TRUE(read_then.sa_handler != SIG_IGN && read_then.sa_handler != SIG_DFL)
      << "a stop was not caught under the lease";
  EXPECT_EQ(run.out, done_text(1));
  EXPECT_EQ(dir.read("General.con"), old_cleaned);
}

// Where no lease is to be had, here on a General.con that the player (nobody) does not own but
// may write, the run cleans as it did before leases, says nothing more, and does not see a writer
// that holds the file open. The player runs in a child of this process.
TEST_F(SaveUnderWay, WithoutALeaseTheRunGoesOnAsBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the cleaning as another user";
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
    if (!become_user(nobody_uid, nobody_gid) || access(dir.path.c_str(), W_OK | X_OK) != 0 ||
        std::freopen(out_file.c_str(), "w", stdout) == nullptr ||
        std::freopen((out_file + ".err").c_str(), "w", stderr) == nullptr) {
      _exit(unreachable);
    }
    const int status = clean_general_con(no_place, dir.path);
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
  EXPECT_EQ(dir.read("out"), done_text(1));
  EXPECT_EQ(dir.read("out.err"), "");
  EXPECT_EQ(dir.read("General.con"), old_cleaned);
}

#endif  // _WIN32

}  // namespace
