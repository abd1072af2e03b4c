/*
 * Turns the flag file into flagString at the start, and the slots back into a flag file at the
 * end. startFlagFile reads fixed-size records and keeps their bare names; endFlagFile has
 * flagFileRecords build the new content in memory before it touches the disk. Names read at the
 * start do not enter the slots, so the new file holds only what was put in slots during the run.
 */
#include "core/flag_file.h"

#include <algorithm>
#include <array>

#include "core/str_util.h"
#include "core/text.h"
#include "platform/dos/dos.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr std::string_view kNotWrittenChars = ":\\/";
constexpr char kPathSeparator = '\\';

size_t capacityOf(FlagRecordForm form) {
  return form == FlagRecordForm::BareName ? kBareNameCapacity : kPathCapacity;
}

void putText(std::vector<uint8_t>& record, const ShortStr& text, size_t capacity) {
  // Longer text is cut, which keeps the copy inside its field: with 255 path bytes from offset 1,
  // the last lands at 255, just before the conference byte at 256.
  size_t length = std::min(text.length(), capacity);
  record[0] = static_cast<uint8_t>(length);
  std::copy_n(text.data(), length, record.begin() + 1);
}

bool hasDirectoryPart(const ShortStr& name) {
  return name.view().find_first_of(kNotWrittenChars) != std::string_view::npos;
}

}  // namespace

size_t flagRecordSize(FlagRecordForm form) {
  return form == FlagRecordForm::BareName ? kBareNameRecordSize : kPathRecordSize;
}

std::string systemFilePath(const std::string& systemDirectory, const std::string& name) {
  if (systemDirectory.empty()) return name;
  return systemDirectory + kPathSeparator + name;
}

ShortStr flagRecordText(FlagRecordForm form, const uint8_t* record) {
  // The length byte comes from disk and may exceed the field: 200 in a 13-byte record is read as
  // 12, so the view stays inside the record.
  size_t length = std::min<size_t>(record[0], capacityOf(form));
  return ShortStr(std::string_view(reinterpret_cast<const char*>(record + 1), length));
}

void startFlagFile(FlagList& list, FlagRecordForm form, const std::string& path) {
  if (!dos::fileExists(path)) {
    dos::File created;
    dos::checkIo(created.create(path));
    dos::checkIo(created.close());
    return;
  }
  dos::File file;
  dos::checkIo(file.open(path, dos::Access::Read, dos::Share::Compatibility));
  const size_t size = flagRecordSize(form);
  uint32_t bytes = 0;
  dos::checkIo(file.size(bytes));
  const uint32_t records = bytes / size;  // a partial record at the end is not a record
  std::array<uint8_t, kPathRecordSize> record{};
  auto readRecord = [&] {
    size_t got = 0;
    dos::checkIo(file.read(record.data(), size, got));
    return got == size;
  };
  // Names are read until flagString is full; past that only the last
  // record's spare byte counts, so the file's length costs nothing.
  uint32_t n = 0;
  for (; n < records && list.flagString.length() < ShortStr::kMaxLength; ++n) {
    if (!readRecord()) break;
    list.flagString += firstWord(nameWithExt(flagRecordText(form, record.data())));
    list.flagString += ' ';
    if (form == FlagRecordForm::PathAndConference) list.spareByte = record[kPathRecordSpare];
  }
  if (n < records && form == FlagRecordForm::PathAndConference) {
    // The last whole record starts at (records - 1) * size: with 1000 records of 258 bytes that is
    // 257742.
    dos::checkIo(file.seek(static_cast<uint32_t>((records - 1) * size)));
    if (readRecord()) list.spareByte = record[kPathRecordSpare];
  }
  dos::checkIo(file.close());
}

std::vector<uint8_t> flagFileRecords(const FlagList& list, FlagRecordForm form,
                                     const AreaDirectoryOf& areaDirectoryOf) {
  std::vector<uint8_t> out;
  const size_t size = flagRecordSize(form);
  for (const FlagSlot& slot : list.flagFileNames) {
    // Slots fill in order, so an empty name ends the list. Once the index has wrapped, records
    // follow slot order, not the order of flagging.
    if (slot.name.empty()) break;
    if (hasDirectoryPart(slot.name)) continue;
    std::vector<uint8_t> record(size, 0);
    if (form == FlagRecordForm::BareName) {
      putText(record, slot.name, kBareNameCapacity);
    } else {
      // The directory may come with or without its trailing backslash; removing it first leaves
      // one separator before the name.
      ShortStr path = stripTrailingBackslash(areaDirectoryOf(slot.conference, slot.area));
      path += kPathSeparator;
      path += slot.name;
      putText(record, path, kPathCapacity);
      record[kPathRecordConference] = slot.conference;
      record[kPathRecordSpare] = list.spareByte;
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

void endFlagFile(const FlagList& list, FlagRecordForm form, const std::string& path,
                 const std::string& tempPath, const AreaDirectoryOf& areaDirectoryOf) {
  const std::vector<uint8_t> records = flagFileRecords(list, form, areaDirectoryOf);
  if (records.empty()) {
    int error = dos::deleteFile(path);
    // A file that is already gone is the wanted result, so only other errors go to checkIo.
    if (error != dos::kErrFileNotFound) dos::checkIo(error);
    return;
  }
  dos::File temp;
  dos::checkIo(temp.create(tempPath));
  auto removeTemp = [&] {
    temp.close();
    dos::deleteFile(tempPath);
  };
  dos::checkIo(temp.write(records.data(), records.size()), removeTemp);
  dos::checkIo(temp.close(), removeTemp);
  dos::checkIo(dos::renameFile(tempPath, path), removeTemp);
}

}  // namespace lx
