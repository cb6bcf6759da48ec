// The system calls of a piece of code, learnt through the hook of system_calls.h, and each of them
// made to fail in turn at each of its occurrences: for the tables that show what becomes of every
// failure a disk may bring.
#ifndef QUORVANE_TESTS_FAILING_CALLS_H_
#define QUORVANE_TESTS_FAILING_CALLS_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "system_calls.h"

namespace failing_calls {

inline std::vector<std::string> seen;
inline bool record(const char* name) {
  seen.emplace_back(name);
  return false;
}

// The call that is made to fail: its name and which of its occurrences.
inline std::string name;
inline int occurrence = 0;
inline int occurrences_seen = 0;
inline bool fail_chosen(const char* call) {
  return name == call && ++occurrences_seen == occurrence;
}

}  // namespace failing_calls

/// The system calls that `run` makes, in order.
inline std::vector<std::string> calls_of(const std::function<void()>& run) {
  failing_calls::seen.clear();
  set_system_call_hook(failing_calls::record);
  run();
  set_system_call_hook(nullptr);
  return failing_calls::seen;
}

/// For each of `calls` (calls_of a run) in turn: `run` again with that call failing at that
/// occurrence, then `check` with the call's index, without the hook, each under a trace that
/// names the call. Expects each run to reach the call it fails.
inline void fail_each_call(const std::vector<std::string>& calls, const std::function<void()>& run,
                           const std::function<void(std::size_t index)>& check) {
  std::map<std::string, int> occurrences;
  for (std::size_t index = 0; index < calls.size(); ++index) {
    failing_calls::name = calls[index];
    failing_calls::occurrence = ++occurrences[calls[index]];
    failing_calls::occurrences_seen = 0;
    SCOPED_TRACE(calls[index] + " #" + std::to_string(failing_calls::occurrence));
    set_system_call_hook(failing_calls::fail_chosen);
    run();
    set_system_call_hook(nullptr);
    EXPECT_GE(failing_calls::occurrences_seen, failing_calls::occurrence)
        << "the run never reached the call";
    check(index);
  }
}

#endif  // QUORVANE_TESTS_FAILING_CALLS_H_
