// Host kit A: the Velora door kit, the DoorIo of lx_velora.
#pragma once
#include <cstdint>

#include "core/door_io.h"
#include "kit_velora/key_input.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/output.h"

namespace lx::velora {

class VeloraDoor final : public DoorIo {
 public:
  static constexpr int kExitStartFailure = 1;
  static constexpr uint8_t kHighestNode = 225;

  VeloraDoor()
      : local_(kit_),
        services_(kit_, local_, output_, input_),
        output_(kit_, local_, input_),
        input_(kit_, output_, local_, services_) {}

  // Reads the environment, the command line and the host files, opens the
  // serial line and the capture file and draws the status bar. Any failure
  // ends the program.
  void doorStart() override;
  // The normal close: the caller stays online and returns to the BBS.
  void doorClose() override;

  void writeText(const ShortStr& text) override { output_.writeText(text); }
  void writeLine(const ShortStr& text) override { output_.writeLine(text); }
  void writeRaw(const ShortStr& text) override { output_.writeRaw(text); }
  void writeRawLine(const ShortStr& text) override { output_.writeRawLine(text); }
  void writeListText(const ShortStr& text) override { output_.writeListText(text); }
  void writeListLine(const ShortStr& text) override { output_.writeListLine(text); }

  PolledKey pollKey() override { return input_.pollKey(); }
  ShortStr readLine(uint8_t maxLength) override { return input_.readLine(maxLength); }

  void cursorUp(int16_t n) override { output_.cursorUp(n); }
  void cursorDown(int16_t n) override { output_.cursorDown(n); }
  void cursorRight(int16_t n) override { output_.cursorRight(n); }
  void cursorLeft(int16_t n) override { output_.cursorLeft(n); }
  void eraseLeft(uint8_t n) override { output_.eraseLeft(n); }

  uint8_t nodeNumber() const override { return kit_.node; }
  records::NodeConfig& nodeConfig() override { return kit_.nodeConfig; }
  records::DropRecord& dropRecord() override { return kit_.drop; }

  KitState& kit() { return kit_; }
  LocalScreen& local() { return local_; }
  Output& output() { return output_; }
  KeyInput& input() { return input_; }

 private:
  // The message on the local screen and, with `hint` (what to set or fix),
  // in the sysop's report on stderr.
  [[noreturn]] void startFailure(const ShortStr& message, const std::string& hint = {});
  void readCommandLine();
  void readHostRecords(const ShortStr& home);
  void fillOnlineState();
  void openSerialLine();
  void openCapture();
  void setUpLocalScreen();

  KitState kit_;
  LocalScreen local_;
  VeloraServices services_;
  Output output_;
  KeyInput input_;
};

// The port settings of the node configuration.
PortSettings portSettingsOf(const records::NodeConfig& config);

}  // namespace lx::velora
