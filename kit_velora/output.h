// The output pipeline: every text kit A shows goes to the local screen
// (through the ANSI mirror), to the capture file while capture is on, and
// to the caller unless the call is local. writeLine also counts lines and
// stops with the more prompt after a screenful while the page pause is on.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/expand_codes.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "platform/screen/key_read_watch.h"

namespace lx::velora {

// The key reads the output's prompts need (with the sysop keys active).
class PromptKeys {
 public:
  virtual ~PromptKeys() = default;
  virtual uint8_t getKeyHandled() = 0;
  virtual ShortStr readChars(uint8_t maxLength) = 0;
};

class Output final : private CodeHost {
 public:
  static constexpr int16_t kLongestMove = 25;
  static constexpr uint8_t kPromptWidth = 78;

  Output(KitState& kit, LocalScreen& local, PromptKeys& keys)
      : kit_(kit), local_(local), keys_(keys) {}

  void writeText(const ShortStr& text);
  void writeLine(const ShortStr& text);
  void writeRaw(const ShortStr& text);
  void writeRawLine(const ShortStr& text);
  // Text from a file list: expanded with no code acting (Expansion::ListText).
  void writeListText(const ShortStr& text);
  void writeListLine(const ShortStr& text);

  void cursorUp(int16_t n);
  void cursorDown(int16_t n);
  void cursorRight(int16_t n);
  void cursorLeft(int16_t n);
  void gotoXY(int16_t column, int16_t row) override;
  void eraseLeft(uint8_t n);

  void pressKeyPrompt() override;
  void morePrompt();

 private:
  enum class LineEnd : uint8_t { No, Yes };
  void writeExpanded(const ShortStr& text, LineEnd end, Expansion expansion);
  void writeCapture(const ShortStr& text, LineEnd end, Expansion expansion);
  void writeCountedLine(const ShortStr& text, Expansion expansion);
  void sendMove(int16_t n, char letter);

  // CodeHost
  bool ansiMode() const override { return kit_.ansiMode(); }
  ShortStr wordValue(WordCode code) override;
  ShortStr mciText(uint8_t n) override;
  void hangUp() override;
  void delayMs(uint32_t ms) override;
  void setPause(bool on) override;
  void setLineCount(uint8_t count) override;

  KitState& kit_;
  LocalScreen& local_;
  PromptKeys& keys_;
  pc::KeyReadWatch keyReads_;
};

}  // namespace lx::velora
