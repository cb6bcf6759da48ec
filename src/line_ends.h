// Finding line ends is the cleaner's inner loop: every byte of a General.con passes through it
// once. Two versions find the same ends: a plain one for any processor, and one that tests 64
// bytes at a time with SSE2, which every x86-64 compiler offers on every platform. A build uses
// the SSE2 one wherever its target has SSE2 (every x86-64 build does); the tests run each.
#ifndef QUORVANE_LINE_ENDS_H_
#define QUORVANE_LINE_ENDS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define QUORVANE_HAVE_SSE2 1
#endif

/// Stores the offset of every LF byte in `bytes[0, count)` in `ends`, in increasing order, and
/// returns how many there are. `ends` must have room for `count` offsets.
using line_end_finder = std::size_t (*)(const char* bytes, std::size_t count, std::uint32_t* ends);

std::size_t find_line_ends_plain(const char* bytes, std::size_t count, std::uint32_t* ends);
#ifdef QUORVANE_HAVE_SSE2
std::size_t find_line_ends_sse2(const char* bytes, std::size_t count, std::uint32_t* ends);
#endif

/// The fastest finder this build has.
extern const line_end_finder find_line_ends;

#endif  // QUORVANE_LINE_ENDS_H_
