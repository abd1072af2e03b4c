/*
 * Reads fixed-size text records in order into separately allocated blocks and finds them by number
 * through slot; allocate must run before load, which does not make the blocks itself.
 */
#include "kit_velora/string_table.h"

#include "platform/dos/dos.h"

namespace lx::velora {

namespace {
namespace st = records::string_table;
constexpr char kIndexError[] = "STRINGBASE ERROR! INDEX OUT OF RANGE!";
}  // namespace

void StringTable::allocate() {
  for (size_t b = 0; b < st::kBlockCount; ++b) {
    blocks_[b] = std::make_unique<records::StringRecord[]>(st::kBlockTextCount[b]);
  }
}

void StringTable::release() {
  for (Block& block : blocks_) block.reset();
}

// Scans from the last block down for the first one starting at or below n: text 120 lands in the
// block from 100, at index 20. Callers check the upper bound.
records::StringRecord* StringTable::slot(size_t n) const {
  for (size_t b = st::kBlockCount; b-- > 0;) {
    if (n >= st::kBlockFirstText[b]) {
      return blocks_[b] ? &blocks_[b][n - st::kBlockFirstText[b]] : nullptr;
    }
  }
  return nullptr;
}

void StringTable::load(const std::string& dosPath) {
  pc::dos::RecordFile file(st::kRecordSize);
  int error = file.open(dosPath, pc::dos::Access::Read, pc::dos::Share::Compatibility);
  pc::dos::checkIo(error);
  for (size_t n = 1; n <= st::kTextCount; ++n) {
    records::StringRecord* record = slot(n);
    if (!record) break;
    error = file.read(record->bytes());
    if (error == pc::dos::kOk) continue;
    if (n <= st::kRequiredTextCount) pc::dos::runtimeError(error);
    // Clears what a partial read may have left, so a cut-off text never shows.
    record->clear();
    break;
  }
  file.close();
}

ShortStr StringTable::stringAt(size_t n) const {
  if (n > st::kTextCount) return kIndexError;
  const records::StringRecord* record = slot(n);
  return record ? record->text() : ShortStr();
}

}  // namespace lx::velora
