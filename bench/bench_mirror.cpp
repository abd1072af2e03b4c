// Time per listing line of lx_velora's local screen mirror: a line as the
// lister sends it (six colour sequences around name, number, size, date and
// description) through the ANSI interpreter, the console and the emulated
// video memory, and the output's line end, which scrolls the window below
// the status bar. Also the scroll alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit_velora/local_ansi.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/screen_setup.h"
#include "platform/screen/video.h"

namespace lx::velora {
namespace {

constexpr int kColumns = 80;
constexpr int kStatusBarRows = 2;
constexpr int kScreenRows = 25;
constexpr int kCallerLines = 24;
constexpr uint8_t kNormalAttribute = 0x07;

// The text window below the status bar, as the kit's local screen gives it
// to the interpreter.
class ConsoleScreen final : public LocalScreenOps {
 public:
  int whereX() override { return pc::crt::whereX(); }
  int whereY() override { return pc::crt::whereY(); }
  void gotoXY(int column, int row) override { pc::crt::gotoXY(column, row); }
  int windowRows() override { return pc::crt::windowBottom() - pc::crt::windowTop() + 1; }
  void setAttribute(uint8_t attribute) override { pc::crt::setTextAttr(attribute); }
  void writeChar(char c) override { pc::crt::write(std::string_view(&c, 1)); }
  void writeChars(std::string_view text) override { pc::crt::write(text); }
  void writeCharsIn(std::string_view text, uint8_t attribute) override {
    pc::crt::writeIn(attribute, text);
  }
  void writePlainIn(std::string_view text, uint8_t attribute) override {
    pc::crt::writeDrawnIn(attribute, text);
  }
  void putCharInPlace(char c) override {
    const int x = whereX();
    const int y = whereY();
    writeChar(c);
    gotoXY(x, y);
  }
  void clearToEndOfLine() override { pc::crt::clrEol(); }
  void clearScreen() override { pc::crt::clrScr(); }
  int screenLines() override { return kScreenRows; }
  int callerLines() override { return kCallerLines; }
};

class MirrorMachine {
 public:
  MirrorMachine() : machine_(std::make_unique<pc::ManualClock>(0)) {
    pc::setCurrentMachine(&machine_);
    std::string error;
    if (!pc::installScreen(machine_, pc::ScreenSettings{}, error)) throw std::runtime_error(error);
    pc::crt::window(1, kStatusBarRows + 1, kColumns, kScreenRows);
    ansi_.reset();
  }
  ~MirrorMachine() { pc::setCurrentMachine(nullptr); }
  MirrorMachine(const MirrorMachine&) = delete;
  MirrorMachine& operator=(const MirrorMachine&) = delete;

  void line(std::string_view text) {
    ansi_.putChars(text, screen_);
    ansi_.lineEnd(screen_);
  }
  pc::Video& video() { return *machine_.findComponent<pc::Video>(); }

 private:
  pc::Machine machine_;
  LocalAnsi ansi_;
  ConsoleScreen screen_;
};

constexpr std::string_view kFileLine =
    "\x1b[1;32;40mF0000469.ZIP \x1b[0;36;40m#33 \x1b[1;36;40m    469 \x1b[0;36;40m05-10-24 "
    "\x1b[1;37;40mSample upload number 469, a useful program\x1b[0;37;40m";

void BM_MirrorListingLine(benchmark::State& state) {
  MirrorMachine mirror;
  for (auto _ : state) mirror.line(kFileLine);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileLine.size()));
}
BENCHMARK(BM_MirrorListingLine);

void BM_ScrollTheWindow(benchmark::State& state) {
  MirrorMachine mirror;
  pc::Video& video = mirror.video();
  const pc::Video::Rect window{kStatusBarRows, 0, kScreenRows - 1, kColumns - 1};
  for (auto _ : state) {
    video.scrollUp(window, 1, kNormalAttribute);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrollTheWindow);

}  // namespace
}  // namespace lx::velora

BENCHMARK_MAIN();
