// How long the look for the running game takes on Linux with many processes: starts `extra`
// sleeping processes beside what the machine runs, then times the walk over /proc that a
// cleaning makes before it opens General.con, `rounds` times, and prints the median.
//
//   build/bench/bench/proc_walk [extra [rounds]]      (defaults: 10000 and 21)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "running_game.h"

int main(int argc, char** argv) {
  const int extra = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  std::vector<pid_t> children;
  for (int i = 0; i < extra; ++i) {
    const pid_t child = fork();
    if (child < 0) break;
    if (child == 0) {
      pause();
      _exit(0);
    }
    children.push_back(child);
  }
  int processes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    processes += std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // The root folder stands in for the profiles folder: every process is looked at either way,
  // and its name decides whether anything more is read.
  const std::string profiles_root = "\\";
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool found =
        find_game_process(game_drives{}, profiles_root).what == running_game::look::running;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    if (found) std::printf("(a game was found)\n");
  }
  for (const pid_t child : children) kill(child, SIGKILL);
  for (const pid_t child : children) waitpid(child, nullptr, 0);
  std::sort(times.begin(), times.end());
  std::printf(
      "%d processes in /proc (%zu started here): median %.2f ms per walk, fastest %.2f ms\n",
      processes, children.size(), times[times.size() / 2], times.front());
  return 0;
}
