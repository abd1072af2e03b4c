/*
 * Hands out blocks from the host's heap and, when the machine carries an account, charges each
 * block to it and credits it back on release.
 */
#include "kit_corvane/serial/heap.h"

#include <new>

#include "platform/machine.h"

namespace lx::corvane {

namespace {
HeapAccount* account() {
  return pc::hasMachine() ? pc::machine().findComponent<HeapAccount>() : nullptr;
}
}  // namespace

bool allocChecked(void*& p, uint16_t size) {
  p = nullptr;
  HeapAccount* a = account();
  if (a && size > a->limit - a->inUse) return false;
  p = ::operator new(size, std::nothrow);
  if (!p) return false;
  if (a) a->inUse += size;
  return true;
}

void freeChecked(void*& p, uint16_t size) {
  if (!p) return;
  ::operator delete(p);
  p = nullptr;
  // The credit is capped at inUse, because the unsigned count would wrap below zero.
  if (HeapAccount* a = account()) a->inUse -= size < a->inUse ? size : a->inUse;
}

}  // namespace lx::corvane
