// A machine for host kit A's tests: a manual clock, the local console
// (video, keyboard, console), an optional UART on an in-memory link or a
// FOSSIL driver over one, a program end that throws, and a BBS tree in a
// temporary directory mapped as drive C:
//
//   C:\DOOR                   current directory
//   C:\VELORA\CONFIG.1        the node configuration ("VELORA" = C:\VELORA)
//   C:\VELORA\NODE\VLRDOOR.1  the drop record (node directory)
//   C:\VELORA\SYS\STRS1.1     the string table (system directory)
//   C:\VELORA\CAP             capture and log directory
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit_velora/serial/uart_driver.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/com/fossil.h"
#include "platform/dos/dos.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"
#include "records/host_records.h"
#include "records/string_record.h"
#include "support/temp_drive.h"
#include "support/test_machine.h"

namespace lx::velora::testing {

using test_support::bytesOf;

class KitMachine {
 public:
  explicit KitMachine(int rows = pc::Video::kDefaultRows) {
    machine_ = test_support::currentMachineAt(pc::localMs(2024, 5, 15, 12, 0, 0), clock_);
    pc::installSystemBoard(*machine_, false);
    test_support::installLocalConsole(*machine_, rows);
    test_support::throwAtProgramEnd();
    pc::dos::setRuntimeErrorWriter([this](const std::string& text) { runtimeErrors += text; });
    uartReset();
  }
  ~KitMachine() {
    fossil_.reset();
    uarts_.clear();
    machine_.reset();
    links_.clear();
    pc::setCurrentMachine(nullptr);
  }
  KitMachine(const KitMachine&) = delete;
  KitMachine& operator=(const KitMachine&) = delete;

  pc::Machine& machine() { return *machine_; }
  pc::ManualClock& clock() { return *clock_; }

  // A chip at COM1's address unless told otherwise, on its own link.
  pc::Uart& addUart(pc::UartType type = pc::UartType::Uart16550A, uint16_t base = 0x3F8,
                    int irq = 4) {
    links_.push_back(std::make_unique<pc::MemoryLink>());
    uarts_.push_back(std::make_unique<pc::Uart>(*machine_, type, base, irq, *links_.back()));
    return *uarts_.back();
  }
  // A FOSSIL driver serving one in-memory link as its port 0 (COM1).
  pc::MemoryLink& addFossil() {
    links_.push_back(std::make_unique<pc::MemoryLink>());
    fossil_ = std::make_unique<pc::Fossil>(*machine_);
    fossil_->addPort(0, *links_.back());
    fossil_->install();
    return *links_.back();
  }
  pc::MemoryLink& link(size_t n = 0) { return *links_[n]; }

  // Lets the peer's bytes reach the chip and the interrupt handler.
  void run(int servicePoints = 8) {
    for (int guard = 0; guard < 100000 && pendingFromPeer(); ++guard) machine_->servicePoint();
    for (int i = 0; i < servicePoints; ++i) machine_->servicePoint();
  }

  // Row r (from 1) of the local screen, as its 80 character bytes.
  std::string screenRow(int r) { return test_support::screenRow(*machine_, r); }
  uint8_t attributeAt(int r, int c) { return test_support::attributeAt(*machine_, r, c); }
  // The first rows of the screen with trailing spaces gone, "|" between rows.
  std::string screenText(int rows) {
    std::string text;
    for (int r = 1; r <= rows; ++r) {
      std::string row = screenRow(r);
      row.erase(row.find_last_not_of(' ') + 1);
      text += (r > 1 ? "|" : "") + row;
    }
    return text;
  }
  void pressKeys(const std::string& keys) { test_support::pressKeys(*machine_, keys); }

  std::string runtimeErrors;

 private:
  bool pendingFromPeer() const {
    for (const auto& l : links_) {
      if (!l->toChip.empty()) return true;
    }
    return false;
  }

  pc::ManualClock* clock_ = nullptr;
  std::unique_ptr<pc::Machine> machine_;
  std::vector<std::unique_ptr<pc::MemoryLink>> links_;
  std::vector<std::unique_ptr<pc::Uart>> uarts_;
  std::unique_ptr<pc::Fossil> fossil_;
};

// An in-memory link whose service calls a test's hook (to answer late, or
// to let the machine's clock run while the program waits).
class HookedLink final : public pc::Link {
 public:
  pc::MemoryLink peer;
  std::function<void()> onService;

  bool rxAvailable() override { return peer.rxAvailable(); }
  pc::RxItem rxTake() override { return peer.rxTake(); }
  bool txReady() override { return peer.txReady(); }
  void txPut(uint8_t byte) override { peer.txPut(byte); }
  void flush() override {}
  pc::ModemLines modemLines() override { return peer.modemLines(); }
  void setModemControl(bool dtr, bool rts) override { peer.setModemControl(dtr, rts); }
  std::string describe() const override { return "hooked memory"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    if (onService) onService();
  }
};

// The BBS tree and the records the kit reads from it.
class BbsTree : public test_support::TempDrive {
 public:
  BbsTree()
      : TempDrive(test_support::tempPattern("lx_velora"),
                  {"DOOR", "VELORA/NODE", "VELORA/SYS", "VELORA/CAP"}) {
    using namespace records;
    config.setStr(node_config::kSystemDirectory, node_config::kDirectoryCapacity,
                  "C:\\VELORA\\SYS");
    config.setStr(node_config::kNodeDirectory, node_config::kDirectoryCapacity,
                  "C:\\VELORA\\NODE\\");
    config.setStr(node_config::kCaptureDirectory, node_config::kDirectoryCapacity,
                  "C:\\VELORA\\CAP");
    config.setStr(node_config::kBoardName, node_config::kBoardNameCapacity, "Test Board");
    config.setU8(node_config::kScreen25Lines, 1);
    drop.setStr(drop_record::kUserName, drop_record::kNameCapacity, "Bob Caller");
    drop.setStr(drop_record::kUserLocation, drop_record::kNameCapacity, "Springfield");
    drop.setStr(drop_record::kTerminalMode, drop_record::kTerminalModeCapacity, "ANS");
    drop.setU16(drop_record::kLinesPerPage, 24);
    drop.setI32(drop_record::kSecondsLeft, 3600);
    // The seconds left count from the machine's start time, as the BBS writes it.
    drop.setStr(drop_record::kSecondsLeftSince, drop_record::kSecondsLeftSinceCapacity, "12:00:00");
    drop.setU8(drop_record::kLanguageNumber, 1);
    drop.setU8(drop_record::kBbsNodeNumber, 1);
  }
  // The node configured for the built-in UART driver on COM1 at 19200 8N1.
  void useUartOnCom1() {
    using namespace records;
    config.setU8(node_config::kPortDriver, node_config::kPortDriverUart);
    config.setU8(node_config::kPortNumber, 1);
    config.setI32(node_config::kPortSpeed, 19200);
    config.setU8(node_config::kDataBits, 8);
    config.setU8(node_config::kParity, 'N');
    config.setU8(node_config::kStopBits, 1);
  }
  // The records and a string table of `texts` texts ("Text n") for `node`.
  void write(const std::string& node = "1", int texts = 200) {
    writeFile("VELORA/CONFIG." + node, bytesOf(config));
    writeFile("VELORA/NODE/VLRDOOR." + node, bytesOf(drop));
    writeStrings("VELORA/SYS/STRS1." + node, texts);
  }
  void writeStrings(const std::string& relative, int texts) {
    std::string bytes;
    for (int n = 1; n <= texts; ++n) {
      records::StringRecord record;
      record.setText(n == records::string_table::kPressAKeyText    ? std::string("Press a key")
                     : n == records::string_table::kMorePromptText ? std::string("More?")
                                                                   : "Text " + std::to_string(n));
      bytes += bytesOf(record);
    }
    writeFile(relative, bytes);
  }
  // Maps drive C and sets "VELORA" and the command line of the current machine.
  void install(const std::vector<std::string>& words, const std::string& velora = "C:\\VELORA") {
    mapAsDriveC("DOOR");
    pc::dos::DosState& dos = pc::dos::dosState();
    dos.environment = {"VELORA=" + velora, "SYSTEM=C:\\VELORA\\SYS"};
    dos.args = {"LX_VELORA"};
    dos.args.insert(dos.args.end(), words.begin(), words.end());
  }

  records::NodeConfig config;
  records::DropRecord drop;
};

}  // namespace lx::velora::testing
