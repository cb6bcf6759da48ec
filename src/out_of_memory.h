// Running out of memory, met one way on both platforms: every place where an allocation may fail
// goes through one of these helpers, or hands on a status that says memory ran out, and no
// exception leaves a function. A function that reports its failures through errno fails with
// ENOMEM, as on any other failure; a station that returns a status prints the one text for it
// (status.h, fail_out_of_memory) and fails.
#ifndef QUORVANE_OUT_OF_MEMORY_H_
#define QUORVANE_OUT_OF_MEMORY_H_

#include <cerrno>
#include <new>

#include "status.h"

/// Runs `work`, the body of a function that reports its failures through errno, and returns what
/// it returns; when memory runs out on the way, returns `failure` with errno ENOMEM instead.
template <typename Result, typename Work>
Result unless_out_of_memory(Result failure, Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return failure;
  }
}

/// Runs `work`, the body of a station that returns a status, and returns its status; when memory
/// runs out on the way, prints the text for it (fail_out_of_memory) and returns status_failed.
template <typename Work>
int unless_out_of_memory_status(Work work) {
  int status = status_failed;
  const bool whole = unless_out_of_memory(false, [&] {
    status = work();
    return true;
  });
  return whole ? status : fail_out_of_memory();
}

#endif  // QUORVANE_OUT_OF_MEMORY_H_
