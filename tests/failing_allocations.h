// Allocations that a test can make fail: the test program's operator new counts the allocations
// made while `counting` is set and throws std::bad_alloc at the one numbered `failing`.
#ifndef QUORVANE_TESTS_FAILING_ALLOCATIONS_H_
#define QUORVANE_TESTS_FAILING_ALLOCATIONS_H_

struct allocation_counter {
  bool counting = false;
  long seen = 0;
  long failing = 0;  // 0: none fails
};

/// The one counter of the test program; counting is off at the start.
extern allocation_counter allocations;

#endif  // QUORVANE_TESTS_FAILING_ALLOCATIONS_H_
