// The sysop's local screen as kit A uses it: the text window below the
// status bar, the ANSI mirror of the caller's output, and the sysop-only
// writes. Built on the runtime's console.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_ansi.h"

namespace lx::velora {

class LocalScreen final : public LocalScreenOps {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kStatusBarRows = 2;

  explicit LocalScreen(KitState& kit) : kit_(kit) {}

  // One character through the local ANSI interpreter.
  void ansiLocalPutChar(char c);
  void ansiLocalPutChars(std::string_view text);
  // ansiLocalPutChar(CR) and then newLine.
  void ansiLocalLineEnd();
  // Sysop-only text: "@CLS@" clears, "@X" + background + foreground sets
  // the colours directly; everything else is written as it is.
  void writeLocal(const ShortStr& text);
  // Written as it is (CR, LF, BS and BEL act), without the interpreter.
  void writeDirect(const ShortStr& text);
  void newLine();
  // Clears the window (the whole screen and the bar again while it is shown).
  void clearLocalScreen();
  // The window of the caller's output: rows 3.. while the bar is shown.
  void setOutputWindow();
  // The last row the local screen can show for screenLines.
  int lastRow() const;

  // LocalScreenOps
  int whereX() override;
  int whereY() override;
  void gotoXY(int column, int row) override;
  int windowRows() override;
  void setAttribute(uint8_t attribute) override;
  void writeChar(char c) override;
  void writeChars(std::string_view text) override;
  void writeCharsIn(std::string_view text, uint8_t attribute) override;
  void writePlainIn(std::string_view text, uint8_t attribute) override;
  void putCharInPlace(char c) override;
  void clearToEndOfLine() override;
  void clearScreen() override { clearLocalScreen(); }
  int screenLines() override;
  int callerLines() override;

 private:
  KitState& kit_;
};

}  // namespace lx::velora
