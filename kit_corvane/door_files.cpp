/*
 * Turns the node word into a number and moves the host's fixed-size records between DOS files and
 * memory. Both reads share one template and differ in their sharing mode, while the write goes
 * through a temporary file that is renamed over the drop file.
 */
#include "kit_corvane/door_files.h"

#include "platform/dos/dos.h"

namespace lx::corvane {

namespace dos = pc::dos;

namespace {

constexpr size_t kMaxNodeWord = 80;

template <class Record>
void readRecord(const std::string& dosPath, Record& record, dos::Share share) {
  dos::RecordFile file(Record::kSize);
  dos::checkIo(file.open(dosPath, dos::Access::ReadWrite, share));
  dos::checkIo(file.read(record.bytes()));
  dos::checkIo(file.close());
}

}  // namespace

std::optional<uint8_t> parseNodeNumber(const ShortStr& word) {
  const ShortStr digits = word.copy(1, kMaxNodeWord);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits.view()) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after each digit, so value never passes 2559 and a long word cannot overflow it:
    // "256" passes at 25 and fails at 256.
    if (value > kHighestNode) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<uint8_t>(value);
}

void readNodeConfig(const std::string& dosPath, records::NodeConfig& config) {
  config.clear();
  readRecord(dosPath, config, dos::Share::DenyNone);
}

void readDropRecord(const std::string& dosPath, records::DropRecord& drop) {
  readRecord(dosPath, drop, dos::Share::Compatibility);
}

void writeDropRecord(const KitState& kit) {
  const std::string temp = kit.dropFileTempPath();
  auto removeTemp = [&] { dos::deleteFile(temp); };  // the old record stays as it was
  dos::RecordFile file(records::DropRecord::kSize);
  dos::checkIo(file.create(temp, dos::Share::DenyNone), removeTemp);
  dos::checkIo(file.write(kit.drop.bytes()), removeTemp);
  // Closed before the rename, so the record is complete when it takes the drop file's name.
  dos::checkIo(file.close(), removeTemp);
  dos::checkIo(dos::renameFile(temp, kit.dropFilePath()), removeTemp);
}

}  // namespace lx::corvane
