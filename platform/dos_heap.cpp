// The heap, limited to the memory the machine was given (--heap), so that
// a program's out-of-memory paths can be tried.
#include <cstdlib>
#include <cstring>

#include "dos_state.h"

namespace pc {

namespace {

// Each block remembers its size and the heap it came from; blocks from
// before a reset no longer count.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  unsigned generation;
};

unsigned generation = 0;  // counts the resets

void* allocate(std::size_t size) {
  dosi::State& s = dosi::state();
  if (size == 0 || s.heap_used >= s.heap_budget || size > s.heap_budget - s.heap_used) {
    dosi::fail(kErrNoMemory);
    return nullptr;
  }
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) {
    dosi::fail(kErrNoMemory);
    return nullptr;
  }
  h->size = size;
  h->generation = generation;
  s.heap_used += size;
  return h + 1;
}

}  // namespace

void* malloc(std::size_t size) { return allocate(size); }

void* calloc(std::size_t n, std::size_t size) {
  if (size != 0 && n > static_cast<std::size_t>(-1) / size) return nullptr;
  void* p = allocate(n * size);
  if (p) std::memset(p, 0, n * size);
  return p;
}

void free(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  dosi::State& s = dosi::state();
  if (h->generation == generation) s.heap_used -= h->size;
  std::free(h);
}

void* farmalloc(unsigned long size) { return allocate(size); }
void farfree(void* p) { free(p); }

unsigned long farcoreleft() {
  const dosi::State& s = dosi::state();
  return s.heap_used >= s.heap_budget ? 0 : s.heap_budget - s.heap_used;
}

void dosi::heap_reset() {
  ++generation;
  state().heap_used = 0;
}

}  // namespace pc
