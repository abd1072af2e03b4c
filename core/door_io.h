// The contract between the lister core and a host kit. Each program links
// exactly one kit, which implements this interface; the core reaches the
// caller, the local screen and the host values only through it.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "records/host_records.h"

namespace lx {

// The cursor direction of a caller's ANSI cursor sequence, reported with the
// key that pollKey returns for it.
enum class ArrowKey : uint8_t { None, Up, Down, Left, Right };

struct PolledKey {
  uint8_t key = 0;  // 0: no key waiting
  ArrowKey arrow = ArrowKey::None;
};

class DoorIo {
 public:
  virtual ~DoorIo() = default;

  virtual void doorStart() = 0;
  virtual void doorClose() = 0;

  virtual void writeText(const ShortStr& text) = 0;
  virtual void writeLine(const ShortStr& text) = 0;
  virtual void writeRaw(const ShortStr& text) = 0;
  virtual void writeRawLine(const ShortStr& text) = 0;
  // As writeText and writeLine, for text that holds what uploaders wrote (a
  // file list's names, sizes, dates and descriptions): its colour codes
  // colour and its word codes show their values, but no code acts on the
  // line or the caller's session (no hang-up, wait, prompt, page-pause
  // switch, cursor jump or clear screen).
  virtual void writeListText(const ShortStr& text) = 0;
  virtual void writeListLine(const ShortStr& text) = 0;

  virtual PolledKey pollKey() = 0;
  virtual ShortStr readLine(uint8_t maxLength) = 0;

  virtual void cursorUp(int16_t n) = 0;
  virtual void cursorDown(int16_t n) = 0;
  virtual void cursorRight(int16_t n) = 0;
  virtual void cursorLeft(int16_t n) = 0;
  virtual void eraseLeft(uint8_t n) = 0;

  // Host values, loaded by doorStart and owned by the kit for the whole run.
  virtual uint8_t nodeNumber() const = 0;
  virtual records::NodeConfig& nodeConfig() = 0;
  virtual records::DropRecord& dropRecord() = 0;
  // The caller's seconds left now, as the sysop's console list shows them.
  virtual int32_t secondsLeftNow() { return dropRecord().secondsLeft(); }
};

}  // namespace lx
