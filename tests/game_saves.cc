#include "game_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

// The name of the process, as /proc shows it.
std::string command_of(pid_t pid) {
  std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool holds_file(pid_t pid, const struct stat& file) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return false;
  bool holds = false;
  while (const dirent* entry = readdir(fds)) {
    struct stat info;
    if (entry->d_name[0] != '.' && stat((folder + entry->d_name).c_str(), &info) == 0 &&
        info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

// The children of this process that are alive: the tool, or the Wine process that runs it.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return found;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    pid_t pid = 0;
    while (in >> pid) {
      const char state = process_state(pid);
      if (state != '?' && state != 'Z' && command_of(pid) != "wineserver") {
        found.push_back(pid);
      }
    }
  }
  closedir(tasks);
  return found;
}

// Stops `pid` and waits until it has stopped; false when it ended first.
bool stop(pid_t pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  for (;;) {
    const char state = process_state(pid);
    if (state == '?' || state == 'Z') return false;
    if (state == 'T' || state == 't') return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Saves General.con the `kind` way; false, with nothing written, when a save in place must wait
// for a run's read lease (see race_saves), which `wait` then does.
bool save(const std::string& general_con, const std::string& text, save_kind kind,
          bool wait = false) {
  if (kind == save_kind::in_place) {
    // Over the old bytes, then cut to length: the file is never empty on the way, so that each
    // state it passes through is one a run may read whole (an empty moment would be a whole
    // General.con of its own, which a run could clean and put in place before the save goes on).
    const int fd = open(general_con.c_str(), O_WRONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    if (fd < 0 && errno == EWOULDBLOCK && !wait) return false;
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd < 0) return true;
    EXPECT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(text.size())), 0);
    EXPECT_EQ(close(fd), 0);
  } else {
    const std::string beside = general_con + ".saving";
    write_file(beside, text);
    EXPECT_EQ(std::rename(beside.c_str(), general_con.c_str()), 0);
  }
  return true;
}

}  // namespace

save_outcomes race_saves(const std::function<tool_run()>& run, const std::string& general_con,
                         const two_profiles& profiles, save_kind kind, int rounds) {
  const std::string temporary = general_con + ".tmp";
  // The save differs from the old text from its first line on, as a save by the game does, so
  // that a run that read part of each would leave a mix.
  const std::string first_line = "GeneralSettings.setSortOrder 1\r\n";
  const std::string saved = first_line + profiles.newer;
  const std::string saved_cleaned = first_line + profiles.newer_cleaned;
  save_outcomes tally;
  const auto span = time_lone_run(run, general_con, profiles);

  std::mt19937 random(19);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::remove(temporary.c_str());
    write_file(general_con, profiles.older);
    struct stat read_file_info;
    EXPECT_EQ(stat(general_con.c_str(), &read_file_info), 0);
    std::future<tool_run> running = std::async(std::launch::async, run);
    if (round % 2 == 0) {
      // At a moment spread over the whole run, its start and end included.
      std::this_thread::sleep_for(span * 12 * round / (10 * rounds) +
                                  std::chrono::microseconds(random() % 1000));
    } else {
      // Once the copy holds a share of the cleaned text that grows from round to round: a moment
      // inside the copying, however long the run takes to start on a busy machine.
      const std::size_t share = profiles.older_cleaned.size() * (round + 1) / (rounds + 2);
      struct stat copy;
      while (
          (stat(temporary.c_str(), &copy) != 0 || static_cast<std::size_t>(copy.st_size) < share) &&
          running.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) {
      }
    }

    // Stopped first and looked at afterwards, so that what is seen is where the run stands. Every
    // one stays stopped until the save is whole: a run that had not opened General.con yet must
    // not open it halfway through the save, within the timestamp granularity that no run can see
    // past (a busy machine makes that likely).
    std::vector<pid_t> started = children();
    while (started.empty() &&
           running.wait_for(std::chrono::microseconds(100)) != std::future_status::ready) {
      started = children();
    }
    pid_t holder = 0;
    std::vector<pid_t> stopped;
    for (const pid_t child : started) {
      if (!stop(child)) continue;
      stopped.push_back(child);
      if (holds_file(child, read_file_info)) holder = child;
    }
    struct stat copy;
    const bool copying = holder != 0 && stat(temporary.c_str(), &copy) == 0 &&
                         static_cast<std::size_t>(copy.st_size) < profiles.older_cleaned.size();
    // A run that holds General.con under its read lease keeps an open for writing waiting until
    // it has given the lease up, which a stopped run cannot do. That open, asked for without
    // waiting, has told the run of the save all the same (it finds its lease broken), and the
    // save is made once the runs go on.
    const bool saved_at_once = save(general_con, saved, kind);
    for (const pid_t child : stopped) kill(child, SIGCONT);
    if (!saved_at_once) save(general_con, saved, kind, true);
    const tool_run result = running.get();

    const std::string left = read_file(general_con);
    const bool done_old = result.status == 0 && result.out == profiles.older_done;
    if (result.status == 0 && result.out == profiles.newer_done && left == saved_cleaned) {
      ++tally.save_cleaned;
    } else if (result.status == 255 && result.out == profiles.changed && left == saved) {
      ++tally.save_kept;
    } else if (result.status == 255 && result.out == profiles.being_written && left == saved) {
      ++tally.save_kept;  // it began while the save was still being written, and waited in vain
    } else if (done_old && left == saved) {
      ++tally.save_after;
    } else if (done_old && left == profiles.older_cleaned) {
      ++tally.save_lost;
    } else {
      ++tally.mixed;
      ADD_FAILURE() << "the run ended with status " << result.status
                    << " and printed: " << result.out << "; General.con holds " << left.size()
                    << " bytes that no whole outcome accounts for";
    }
    if (copying) {
      ++tally.while_copying;
      EXPECT_TRUE(result.status == 255 && result.out == profiles.changed && left == saved)
          << "a save made while the run still copied was not kept";
    }
    EXPECT_FALSE(file_exists(temporary)) << "General.con.tmp was left behind";
    EXPECT_FALSE(file_exists(general_con + ".saving"));
  }
  std::printf(
      "%d rounds (%s): the save cleaned %d, kept %d, made after %d, lost %d, mixed %d; "
      "%d saves made while the run copied\n",
      rounds, kind == save_kind::in_place ? "in place" : "replaced", tally.save_cleaned,
      tally.save_kept, tally.save_after, tally.save_lost, tally.mixed, tally.while_copying);
  return tally;
}

int race_truncating_saves(const std::function<tool_run()>& run, const std::string& general_con,
                          const two_profiles& profiles, int rounds) {
  const std::string saved = "GeneralSettings.setSortOrder 1\r\n" + profiles.older_cleaned;
  std::mt19937 random(24);
  int lost = 0;
  int empty = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_file(general_con, profiles.older_cleaned);
    std::atomic<bool> run_ended{false};
    std::atomic<int> saves{0};
    std::thread saver([&, seed = random()] {
      std::mt19937 pauses(seed);
      while (!run_ended) {
        // The open empties the file, which takes a while for a large one; the write that follows
        // fills it again.
        const int fd = open(general_con.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) break;
        const ssize_t written = write(fd, saved.data(), saved.size());
        close(fd);
        if (written != static_cast<ssize_t>(saved.size())) break;
        ++saves;
        std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 5000));
      }
    });
    const tool_run result = run();
    run_ended = true;
    saver.join();
    EXPECT_GT(saves, 0) << "no save was made";
    // Whatever the saver holds when the run looks, the run has nothing to remove and waits for
    // nothing.
    EXPECT_EQ(result.out, profiles.none_done);
    EXPECT_EQ(result.status, 0);
    const std::string left = read_file(general_con);
    if (left != saved) {
      ++lost;
      empty += left.empty();
      ADD_FAILURE() << "the save was lost: General.con holds " << left.size() << " bytes";
    }
    EXPECT_FALSE(file_exists(general_con + ".tmp")) << "General.con.tmp was left behind";
  }
  std::printf("%d rounds of saves that empty General.con first: the save lost in %d (%d empty)\n",
              rounds, lost, empty);
  return lost;
}
