#include "line_ends.h"

#include <bit>
#include <cstring>

#ifdef QUORVANE_HAVE_SSE2
#include <emmintrin.h>
#endif

std::size_t find_line_ends_plain(const char* bytes, std::size_t count, std::uint32_t* ends) {
  std::size_t found = 0;
  const char* at = bytes;
  const char* const stop = bytes + count;
  while (const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(stop - at))) {
    const char* const p = static_cast<const char*>(lf);
    ends[found++] = static_cast<std::uint32_t>(p - bytes);
    at = p + 1;
  }
  return found;
}

#ifdef QUORVANE_HAVE_SSE2

namespace {

// One bit per byte of the 16 at `p`, set where the byte is an LF.
inline unsigned lf_bits(const char* p, __m128i lf) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
}

// The bits are taken off from the lowest, one at a time.
inline std::size_t store_ends(std::uint64_t bits, std::size_t base, std::uint32_t* ends,
                              std::size_t found) {
  while (bits != 0) {
    ends[found++] =
        static_cast<std::uint32_t>(base + static_cast<unsigned>(std::countr_zero(bits)));
    bits &= bits - 1;
  }
  return found;
}

}  // namespace

std::size_t find_line_ends_sse2(const char* bytes, std::size_t count, std::uint32_t* ends) {
  // A piece inside a long line holds no LF at all, and the library's search says so faster than
  // the groups below; in a piece of short lines it stops at once.
  if (std::memchr(bytes, '\n', count) == nullptr) return 0;
  const __m128i lf = _mm_set1_epi8('\n');
  std::size_t found = 0;
  std::size_t at = 0;
  for (; at + 64 <= count; at += 64) {
    const std::uint64_t bits = static_cast<std::uint64_t>(lf_bits(bytes + at, lf)) |
                               static_cast<std::uint64_t>(lf_bits(bytes + at + 16, lf)) << 16 |
                               static_cast<std::uint64_t>(lf_bits(bytes + at + 32, lf)) << 32 |
                               static_cast<std::uint64_t>(lf_bits(bytes + at + 48, lf)) << 48;
    // Lines of 30 bytes and more put at most two LFs in a group of 64, in no order a processor
    // could guess; so two ends are stored whether they are there or not (an absent one is
    // overwritten by the next group's) and counted without a branch. Only shorter lines loop.
    const std::uint64_t second = bits & (bits - 1);
    const std::uint64_t third = second & (second - 1);
    ends[found] = static_cast<std::uint32_t>(at + static_cast<unsigned>(std::countr_zero(bits)));
    ends[found + 1] =
        static_cast<std::uint32_t>(at + static_cast<unsigned>(std::countr_zero(second)));
    found += static_cast<std::size_t>(bits != 0) + static_cast<std::size_t>(second != 0);
    if (third != 0) found = store_ends(third, at, ends, found);
  }
  for (; at + 16 <= count; at += 16) found = store_ends(lf_bits(bytes + at, lf), at, ends, found);
  for (; at < count; ++at) {
    if (bytes[at] == '\n') ends[found++] = static_cast<std::uint32_t>(at);
  }
  return found;
}

const line_end_finder find_line_ends = find_line_ends_sse2;

#else

const line_end_finder find_line_ends = find_line_ends_plain;

#endif
