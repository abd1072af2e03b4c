// The fixed-size first-in first-out store of a UART (its 16-byte FIFOs, or
// a single holding register when the capacity is 1). No allocation.
#pragma once
#include <array>
#include <cstddef>

namespace lx::pc {

template <class T, size_t N>
class ChipFifo {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void clear() { count_ = 0; }

  // The caller checks the room against the capacity in use, which may be
  // below N (a FIFO switched off holds one entry).
  void push(const T& value) {
    slots_[(head_ + count_) % N] = value;
    ++count_;
  }
  T pop() {
    T value = slots_[head_];
    head_ = (head_ + 1) % N;
    --count_;
    return value;
  }
  const T& front() const { return slots_[head_]; }
  T& back() { return slots_[(head_ + count_ - 1) % N]; }

  // True when any entry after the first satisfies pred.
  template <class Pred>
  bool anyAfterFront(Pred pred) const {
    for (size_t i = 1; i < count_; ++i) {
      if (pred(slots_[(head_ + i) % N])) return true;
    }
    return false;
  }

 private:
  std::array<T, N> slots_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace lx::pc
