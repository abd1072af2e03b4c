// What the key handling and the supervision reach in the kit's larger
// functions: display files, sysop chat, the local file view and timed
// events. VeloraServices is the kit's own; tests put in recorders.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/display_files.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/output.h"

namespace lx::velora {

class KeyInput;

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

// The kit's services over its display files, chat, file view and events
// file. Holds references only: the door's output and key input may be
// built after it.
class VeloraServices final : public KitServices {
 public:
  VeloraServices(KitState& kit, LocalScreen& local, Output& output, KeyInput& input)
      : kit_(kit), local_(local), output_(output), input_(input), files_(kit, output) {}

  bool showFile(const ShortStr& name) override { return files_.showFile(name); }
  bool showFileRaw(const ShortStr& name) override { return files_.showFileRaw(name); }
  void lineChat(uint8_t style) override;
  void splitChat() override;
  void localFileView() override;
  void runEvent() override;
  void readEvents() override;

 private:
  KitState& kit_;
  LocalScreen& local_;
  Output& output_;
  KeyInput& input_;
  DisplayFiles files_;
};

// The caller's language text directory + "\" + name, where display files are.
ShortStr languageFile(const KitState& kit, const ShortStr& name);

}  // namespace lx::velora
