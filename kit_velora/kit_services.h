// What the key handling and the supervision reach in the kit's larger
// functions: display files, sysop chat, the local file view and timed
// events. The kit's own modules implement them; tests put in recorders.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/kit_state.h"

namespace lx::velora {

class KitServices {
 public:
  virtual ~KitServices() = default;
  // A display file with display codes and page pauses; false when no file
  // could be opened (nothing is shown then).
  virtual bool showFile(const ShortStr& name) = 0;
  // A display file as raw lines.
  virtual bool showFileRaw(const ShortStr& name) = 0;
  // Line chat in style 1 or 2, and the split-screen chat.
  virtual void lineChat(uint8_t style) = 0;
  virtual void splitChat() = 0;
  virtual void localFileView() = 0;
  // The event in the slot has come: act on it, then choose the next one.
  virtual void runEvent() = 0;
  virtual void readEvents() = 0;
};

// The services while display files, chat, the file view and the events
// file are not part of the kit: no file is shown, no chat or view runs, and
// an event that comes is only marked as run so that it does not come again.
class BasicServices final : public KitServices {
 public:
  explicit BasicServices(KitState& kit) : kit_(kit) {}
  bool showFile(const ShortStr&) override { return false; }
  bool showFileRaw(const ShortStr&) override { return false; }
  void lineChat(uint8_t) override {}
  void splitChat() override {}
  void localFileView() override {}
  void runEvent() override;
  void readEvents() override {}

 private:
  KitState& kit_;
};

// The caller's language text directory + "\" + name, where display files are.
ShortStr languageFile(const KitState& kit, const ShortStr& name);

}  // namespace lx::velora
