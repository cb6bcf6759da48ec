// The shape of a row in a table of cleanings, shared by the tests of the filter, of the copy
// around it and of the built tool.
#ifndef QUORVANE_TESTS_CLEANING_CASE_H_
#define QUORVANE_TESTS_CLEANING_CASE_H_

#include <cstdint>
#include <string>

/// A text, what cleaning it must give, and how many lines that removes.
struct cleaning_case {
  std::string what;
  std::string in;
  std::string out;
  std::uint64_t removed;
};

#endif  // QUORVANE_TESTS_CLEANING_CASE_H_
