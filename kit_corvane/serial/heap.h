// Heap routines that report whether they got the memory instead of ending
// the program, and a range test.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lx::corvane {

// Blocks come from the host's heap. A machine may carry a HeapAccount
// component: it counts the bytes handed out and refuses blocks beyond its
// limit, as a DOS program's heap would when its memory runs out.
struct HeapAccount {
  size_t inUse = 0;
  size_t limit = SIZE_MAX;
};

// True when the block was obtained; p is nil otherwise.
bool allocChecked(void*& p, uint16_t size);
// Frees a non-nil block of the given size and sets p to nil.
void freeChecked(void*& p, uint16_t size);

template <class T>
bool allocChecked(T*& p, uint16_t size) {
  void* raw = nullptr;
  bool ok = allocChecked(raw, size);
  p = static_cast<T*>(raw);
  return ok;
}
template <class T>
void freeChecked(T*& p, uint16_t size) {
  void* raw = p;
  freeChecked(raw, size);
  p = nullptr;
}

// lo <= v <= hi, unsigned 16-bit.
constexpr bool inRange(uint16_t v, uint16_t lo, uint16_t hi) {
  return lo <= v && v <= hi;
}

}  // namespace lx::corvane
