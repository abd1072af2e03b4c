// The flag file in the "SYSTEM" directory: read into flagString at start
// (or created empty), rewritten from the slots at the normal end. Records
// are fixed-size with no header, in the form the program's BBS reads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/flag_list.h"
#include "core/host_kind.h"
#include "core/short_str.h"

namespace lx {

// lx_corvane: length byte, 12 name bytes.
constexpr size_t kBareNameRecordSize = 13;
constexpr size_t kBareNameCapacity = 12;
// lx_velora: length byte, 255 path bytes, conference byte, spare byte.
constexpr size_t kPathRecordSize = 258;
constexpr size_t kPathCapacity = 255;
constexpr size_t kPathRecordConference = 256;
constexpr size_t kPathRecordSpare = 257;

size_t flagRecordSize(FlagRecordForm form);

// The DOS path of a file in the "SYSTEM" directory (the current directory
// when "SYSTEM" is empty).
std::string systemFilePath(const std::string& systemDirectory, const std::string& name);

// The text of a record (its length byte read as at most its capacity).
ShortStr flagRecordText(FlagRecordForm form, const uint8_t* record);

// Start: every whole record's bare name joins flagString; a file that is
// not there is created empty. A failing file operation ends the program
// with the runtime's I/O error.
void startFlagFile(FlagList& list, FlagRecordForm form, const std::string& path);

// The directory of a file area of a conference, for lx_velora's paths.
using AreaDirectoryOf = std::function<ShortStr(uint8_t conference, uint8_t area)>;

// The records of the slots from 1 to the first free one, without names
// that carry a drive or directory part.
std::vector<uint8_t> flagFileRecords(const FlagList& list, FlagRecordForm form,
                                     const AreaDirectoryOf& areaDirectoryOf);

// End: the file holds this run's records, or is gone when there are none.
// The records are written beside it and put in its place in one step, so
// a failure leaves the old file as it was.
void endFlagFile(const FlagList& list, FlagRecordForm form, const std::string& path,
                 const std::string& tempPath, const AreaDirectoryOf& areaDirectoryOf);

}  // namespace lx
