// The DOS state of the current machine: environment, command line, program end.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/dos/case_fold.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/machine.h"

namespace lx::pc::dos {

namespace {

constexpr char kEnvSeparator = '=';
constexpr std::string_view kRuntimeErrorText = "Runtime error ";

// Without a separator, find gives npos and the whole entry is the name.
std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find(kEnvSeparator));
}

// Only the first separator splits: "A=b=c" has the value "b=c".
std::string valueOf(std::string_view entry) {
  size_t eq = entry.find(kEnvSeparator);
  return eq == std::string_view::npos ? std::string() : std::string(entry.substr(eq + 1));
}

}  // namespace

// Creates the state on first use, but needs a current machine; code that may run without one tests
// hasMachine() first.
DosState& dosState() {
  Machine& m = machine();
  if (DosState* dos = m.findComponent<DosState>()) return *dos;
  return m.addComponent(std::make_unique<DosState>());
}

DosDate getDate() {
  return machine().clock().date();
}
DosTime getTime() {
  return machine().clock().time();
}

// An exact match anywhere wins over an earlier one differing in case. With Path=1 before PATH=2,
// "PATH" gives 2 and "path" gives 1. An unset name and an empty value look the same to the caller.
std::string getEnv(const std::string& name) {
  const std::vector<std::string>& env = dosState().environment;
  for (const std::string& entry : env) {
    if (nameOf(entry) == name) return valueOf(entry);
  }
  for (const std::string& entry : env) {
    if (equalsIgnoringCase(nameOf(entry), name)) return valueOf(entry);
  }
  return {};
}

int paramCount() {
  const std::vector<std::string>& args = dosState().args;
  // The program name is not counted, and the empty check keeps the result from being -1.
  return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string paramStr(int index) {
  const std::vector<std::string>& args = dosState().args;
  if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
  return args[static_cast<size_t>(index)];
}

// The chain runs from the back, so the procedure added last runs first.
void addExitProc(std::function<void()> proc) {
  dosState().exitProcs.push_back(std::move(proc));
}

void setRuntimeErrorWriter(std::function<void(const std::string&)> writer) {
  dosState().runtimeErrorWriter = std::move(writer);
}

void setExitHandler(std::function<void(int)> handler) {
  dosState().exitHandler = std::move(handler);
}

void terminate(int exitCode) {
  std::function<void(int)> handler;
  if (hasMachine()) {
    DosState& dos = dosState();
    // The first code wins: if terminate(3) runs a procedure that calls terminate(5), the program
    // still ends with 3.
    if (!dos.endingCode) dos.endingCode = exitCode;
    exitCode = *dos.endingCode;
    // Each procedure leaves the chain before it runs, so one that ends the
    // program itself continues the chain instead of starting it again.
    while (!dos.exitProcs.empty()) {
      std::function<void()> proc = std::move(dos.exitProcs.back());
      dos.exitProcs.pop_back();
      if (proc) proc();
    }
    // Flushed after the chain, so that text written by exit procedures is included.
    dos.flushOpenTextFiles();
    // The exit chain has given the sysop's terminal back.
    setSysopReportHold({});
    flushSysopReport();
    // Ended: a test's machine may run the program again.
    dos.endingCode.reset();
    dos.closesUnderWay = 0;
    handler = dos.exitHandler;
  }
  // _Exit does not flush stdio, so it is done here, before a handler that may leave by throwing.
  std::fflush(nullptr);
  if (handler) handler(exitCode);
  std::_Exit(exitCode);
}

void checkIo(int result) {
  if (result != kOk) runtimeError(result);
}

void checkIo(int result, const std::function<void()>& undo) {
  if (result == kOk) return;
  // Undo must come first, since runtimeError() does not return normally.
  undo();
  runtimeError(result);
}

CloseUnderWay::CloseUnderWay() {
  if (hasMachine()) ++dosState().closesUnderWay;
}
CloseUnderWay::~CloseUnderWay() {
  // terminate() zeroes the count, so an object still alive then must not take it below zero.
  if (hasMachine() && dosState().closesUnderWay > 0) --dosState().closesUnderWay;
}
bool closeUnderWay() {
  return hasMachine() && dosState().closesUnderWay > 0;
}

void runtimeError(int code) {
  std::string text = std::string(kRuntimeErrorText) + std::to_string(code);
  std::function<void(const std::string&)> writer;
  if (hasMachine()) writer = dosState().runtimeErrorWriter;
  if (writer) writer(text);
  // Reported before terminate(), which flushes the sysop report on its way out.
  reportToSysop(runtimeErrorReport(code));
  terminate(code);
}

}  // namespace lx::pc::dos
