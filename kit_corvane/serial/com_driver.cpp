#include "kit_corvane/serial/com_driver.h"

#include <type_traits>

#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/serial_state.h"

namespace lx::corvane {

namespace {

// The stub for a slot of type F: reports "not supported" and does nothing
// else; a function slot answers 0 (or false).
template <class F>
struct Stub;
template <class R, class... Args>
struct Stub<R (*)(Args...)> {
  static R call(Args...) {
    setComStatus(kComNotSupported);
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

template <class F>
void stub(F& slot) {
  slot = &Stub<F>::call;
}

}  // namespace

void fillComDriverStubs(ComDriver& t) {
  stub(t.comOpenSet);
  stub(t.comOpen);
  stub(t.comClose);
  stub(t.comSetLine);
  stub(t.comGetLine);
  stub(t.comSetModem);
  stub(t.comGetModem);
  stub(t.comRead);
  stub(t.comPeek);
  stub(t.comWrite);
  stub(t.comTxKick);
  stub(t.comRxReady);
  stub(t.comTxReady);
  stub(t.comBreak);
  stub(t.comHook);
  stub(t.comUnhook);
  stub(t.comSaveUart);
  stub(t.comRestoreUart);
  stub(t.comReadLsr);
  stub(t.comReadMsr);
  stub(t.comSetHwFlow);
  stub(t.comHwFlowState);
  stub(t.comSetSwFlow);
  stub(t.comSwFlowState);
  stub(t.comSetFlowChars);
  stub(t.comCounts);
  stub(t.comPurge);
  stub(t.comSetPortTable);
}

}  // namespace lx::corvane
