// The test program's operator new and delete: malloc and free, but for the allocation that the
// counter makes fail. A file of their own, so that no inlined call of them meets the compiler's
// check that new and free are not mixed.
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

allocation_counter allocations;

void* operator new(std::size_t size) {
  if (allocations.counting && ++allocations.seen == allocations.failing) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete[](void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
