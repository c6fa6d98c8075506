// The heap, limited to the memory the machine was given (--heap), so that
// a program's out-of-memory paths can be tried.
#include <cstdlib>
#include <cstring>

#include "dos/internal/dos_state.h"

namespace pc {

namespace {

// Each block remembers its size and is linked into the list of blocks not
// freed yet, so that a reset (the end of a run) gives all of them back.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  Header* prev;
  Header* next;
};

Header live = {0, &live, &live};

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
  *h = {size, &live, live.next};
  live.next->prev = h;
  live.next = h;
  s.heap_used += size;
  return h + 1;
}

void release(Header* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  std::free(h);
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
  dosi::state().heap_used -= h->size;
  release(h);
}

void* farmalloc(unsigned long size) { return allocate(size); }
void farfree(void* p) { free(p); }

unsigned long farcoreleft() {
  const dosi::State& s = dosi::state();
  return s.heap_used >= s.heap_budget ? 0 : s.heap_budget - s.heap_used;
}

void dosi::heap_reset() {
  while (live.next != &live) release(live.next);
  state().heap_used = 0;
}

}  // namespace pc
