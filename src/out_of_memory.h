// Running out of memory, met one way on both platforms: a function that reports its failures
// through errno fails with ENOMEM, as on any other failure, and no exception leaves it. The file
// functions (files.h) and the console's set-up on both platforms go through it.
#ifndef QUORVANE_OUT_OF_MEMORY_H_
#define QUORVANE_OUT_OF_MEMORY_H_

#include <cerrno>
#include <new>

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

#endif  // QUORVANE_OUT_OF_MEMORY_H_
