// How each line of a file entry looks on the caller's screen: cleaning,
// the three kinds of line, the date headers, the file line's colours,
// number and mark, and the tables of numbered and taggable files.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/lister.h"
#include "core/short_str.h"

namespace lx {

// The kind of reading pass a line is shown in; it decides how a
// continuation line is written.
enum class PassKind : uint8_t {
  NewestRecord,  // the list's last, partial record (or a short read)
  WholeRecord,   // a full 1000-byte record
  EndOfList,     // the lines left when the start of the list is reached
};

// The width the scan loop cleans every stored line to.
constexpr uint8_t kStoredLineWidth = 79;

// Tabs to eight columns and control bytes to spaces, cut after width - 1
// visible columns (display codes take none) and at 120 characters.
void cleanLine(ShortStr& line, uint8_t width);
// The same for the first 255 characters of line, written into out.
void cleanLineInto(std::string_view line, uint8_t width, ShortStr& out);

// One line of an entry as its kind and the pass ask; adds to rowCount.
void writeEntryLine(Lister& lister, const ShortStr& line, PassKind pass);
// The date header if one is due, then the file line.
void writeFileLine(Lister& lister, const ShortStr& line);
// Writes the header when the line's date differs from the last header's.
void writeDateHeader(Lister& lister, const ShortStr& line);

// The day count the headers use: years from 0 with every fourth a leap
// year, then the months before the month, then the day.
int32_t dayNumber(int32_t year, int32_t month, int32_t day);

void clearTagBuffer(Lister& lister);

// A fresh screen for a listing that starts again elsewhere: cleared, the
// banner, the gathered lines dropped, and the next file line with a header.
void restartListing(Lister& lister);

}  // namespace lx
