// Host kit B's output: the text to the caller and the capture file, the
// coded path (colour codes to ANSI, the local copy written straight into
// video memory at the kit's own cursor) and the raw path (bytes unchanged,
// the local copy through the local ANSI interpreter).
#pragma once
#include <cstdint>
#include <string_view>

#include "core/short_str.h"
#include "kit_corvane/coded_text.h"
#include "kit_corvane/colour_codes.h"
#include "kit_corvane/kit_state.h"
#include "kit_corvane/local_ansi.h"
#include "kit_corvane/local_screen.h"
#include "kit_corvane/output_stretch.h"

namespace lx::corvane {

class Input;

class Output {
 public:
  // Ticks a full transmit buffer may take to drain before a byte is
  // queued anyway (the driver then drops it).
  static constexpr int32_t kDrainWaitTicks = 100;

  Output(KitState& kit, LocalScreen& screen, Input& input)
      : kit_(kit), screen_(screen), input_(input), console_(*this) {}

  // To the caller (a backspace as backspace, space, backspace) and to the
  // capture file (unchanged).
  void sendRemote(const ShortStr& text);
  // sendRemote, and the local copy at the kit's cursor.
  void emitText(const ShortStr& text);

  // The coded path: colour codes, "@CLS@", the pause byte and "@" words.
  void writeText(const ShortStr& text);
  void writeLine(const ShortStr& text);
  // The coded path for text from a file list: only its colour codes act.
  void writeListText(const ShortStr& text);
  void writeListLine(const ShortStr& text);
  // The raw path.
  void writeRaw(const ShortStr& text);
  void writeRawLine(const ShortStr& text);

  // One byte through the local ANSI interpreter.
  void ansiLocalPut(uint8_t c);
  // Clears the local output window; the kit's cursor goes to its top left.
  void clearLocalWindow();
  // The kit's cursor taken from the console's.
  void takeConsoleCursor();

  const AnsiInterpreter& ansi() const { return ansi_; }

 private:
  // The console as the local ANSI interpreter drives it.
  class ConsoleTarget final : public AnsiTarget {
   public:
    explicit ConsoleTarget(Output& output) : output_(output) {}
    void put(uint8_t c) override;
    void clearWindow() override { output_.clearLocalWindow(); }
    void clearToEndOfLine() override;
    int column() override;
    int row() override;
    void moveTo(int column, int row) override;
    int windowRows() override;
    uint8_t attribute() override;
    void setAttribute(uint8_t attribute) override;
    bool monochrome() override;

   private:
    Output& output_;
  };

  void writeCoded(const ShortStr& text, CodeSet codes);
  void sendRemoteBytes(std::string_view text);
  void sendByte(uint8_t c);
  void sendChar(uint8_t c);
  void addColourCode(OutputStretch& stretch, char background, char foreground);
  void addCodedText(OutputStretch& stretch, std::string_view text, bool plain);
  bool staysInRow(const OutputStretch& stretch, std::string_view text) const;
  void writeStretch(OutputStretch& stretch);
  void showText(std::string_view text);
  void clearScreen();
  void showLocally(uint8_t c);
  size_t showRunLocally(std::string_view text);

  KitState& kit_;
  LocalScreen& screen_;
  Input& input_;
  AnsiInterpreter ansi_;
  ColourCodeMemo colourCodes_;
  ConsoleTarget console_;
};

}  // namespace lx::corvane
