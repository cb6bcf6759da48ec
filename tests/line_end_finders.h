// Every line-end finder this build has, for tests that must pass with each of them.
#ifndef QUORVANE_TESTS_LINE_END_FINDERS_H_
#define QUORVANE_TESTS_LINE_END_FINDERS_H_

#include "line_ends.h"

struct finder {
  const char* name;
  line_end_finder find;
};

inline const finder finders[] = {
    {"plain", find_line_ends_plain},
#ifdef QUORVANE_HAVE_SSE2
    {"sse2", find_line_ends_sse2},
#endif
};

#endif  // QUORVANE_TESTS_LINE_END_FINDERS_H_
