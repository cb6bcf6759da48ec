// Times shell commands side by side: every round runs each command once, in turn, after its own
// preparation (not timed), so that a slow spell of the machine falls on all of them alike.
// Prints one line per command, fields split by tabs: its name, the median and the fastest wall
// time, the median user and system time (all in milliseconds), and its peak resident memory in
// KiB (the largest over all rounds, from wait4).
//
//   measure ROUNDS NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]
//
// The commands run through /bin/sh -c; a failing preparation or command ends the measuring.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct outcome {
  bool ok;
  double ms, user_ms, system_ms;
  long max_rss_kib;
};

double ms_of(const timeval& t) {
  return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

outcome run_shell(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool waited = child > 0 && wait4(child, &status, 0, &usage) == child;
  const auto stop = std::chrono::steady_clock::now();
  return {waited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::chrono::duration<double, std::milli>(stop - start).count(), ms_of(usage.ru_utime),
          ms_of(usage.ru_stime), usage.ru_maxrss};
}

struct entry {
  std::string name, prepare, command;
  std::vector<double> ms, user_ms, system_ms;
  long max_rss_kib = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: measure ROUNDS NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<entry> entries;
  for (int i = 2; i + 2 < argc; i += 3) {
    entry e;
    e.name = argv[i];
    e.prepare = argv[i + 1];
    e.command = argv[i + 2];
    entries.push_back(e);
  }

  for (int round = 0; round < rounds; ++round) {
    for (entry& e : entries) {
      if (!e.prepare.empty() && !run_shell(e.prepare).ok) {
        std::fprintf(stderr, "measure: preparing \"%s\" failed: %s\n", e.name.c_str(),
                     e.prepare.c_str());
        return 1;
      }
      const outcome o = run_shell(e.command);
      if (!o.ok) {
        std::fprintf(stderr, "measure: \"%s\" failed: %s\n", e.name.c_str(), e.command.c_str());
        return 1;
      }
      e.ms.push_back(o.ms);
      e.user_ms.push_back(o.user_ms);
      e.system_ms.push_back(o.system_ms);
      e.max_rss_kib = std::max(e.max_rss_kib, o.max_rss_kib);
    }
  }
  for (const entry& e : entries) {
    std::printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\t%ld\n", e.name.c_str(), median(e.ms),
                *std::min_element(e.ms.begin(), e.ms.end()), median(e.user_ms), median(e.system_ms),
                e.max_rss_kib);
  }
  return 0;
}
