#include "kit_corvane/door_files.h"

#include "platform/dos/dos.h"

namespace lx::corvane {

namespace dos = pc::dos;

namespace {

constexpr size_t kMaxNodeWord = 80;

void checked(int error) {
  if (error != dos::kOk) dos::runtimeError(error);
}

template <class Record>
void readRecord(const std::string& dosPath, Record& record, dos::Share share) {
  dos::RecordFile file(Record::kSize);
  checked(file.open(dosPath, dos::Access::ReadWrite, share));
  checked(file.read(record.bytes()));
  checked(file.close());
}

}  // namespace

std::optional<uint8_t> parseNodeNumber(const ShortStr& word) {
  const ShortStr digits = word.copy(1, kMaxNodeWord);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits.view()) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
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
  auto checkedWrite = [&](int error) {
    if (error == dos::kOk) return;
    dos::deleteFile(temp);  // the old record stays as it was
    dos::runtimeError(error);
  };
  dos::RecordFile file(records::DropRecord::kSize);
  checkedWrite(file.create(temp, dos::Share::DenyNone));
  checkedWrite(file.write(kit.drop.bytes()));
  checkedWrite(file.close());
  checkedWrite(dos::renameFile(temp, kit.dropFilePath()));
}

}  // namespace lx::corvane
