#include "core/listing_output.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/banner_help.h"
#include "core/coloured_text.h"
#include "core/conference_files.h"
#include "core/screen_glyphs.h"
#include "core/str_util.h"
#include "core/text.h"
#include "platform/screen/byte_scan.h"

namespace lx {

namespace {

constexpr size_t kKeptLineWidth = FileEntry::kLineWidth;
constexpr uint8_t kTabExtraColumns = 7;
constexpr uint8_t kFirstPrintable = 27;
constexpr uint8_t kLastControl = kFirstPrintable - 1;
constexpr int kCodeColumns = 4;
constexpr char kCodeLead = '@';
constexpr char kTab = '\t';
constexpr uint8_t kFileNumberWrap = ShownFiles::kCount;
constexpr std::string_view kFileLineEnd = "@X07";

// Columns of a file line (1-based).
constexpr size_t kNameColumn = 1;
constexpr size_t kNameWidth = 12;
constexpr size_t kNumberColumn = 13;  // 13 and 14: mark and number go here
constexpr size_t kSizeColumn = 15;
constexpr size_t kGapColumn = 22;   // 22-23 spaces on a file line
constexpr size_t kDateColumn = 24;  // MM-DD-YY
constexpr size_t kDateGapColumn = 33;
constexpr size_t kDescriptionColumn = 34;
constexpr size_t kMonthColumn = 24;
constexpr size_t kDayColumn = 27;
constexpr size_t kYearColumn = 30;

// Continuation lines of the newest record go under the description.
constexpr size_t kContinuationTest = 10;
constexpr size_t kNewestIndent = 34;
constexpr size_t kNewestTextWidth = 45;
constexpr size_t kOtherLineIndent = 32;

// Header widths: dashes after each word part keep the row 77 wide.
constexpr size_t kTodayDashes = 48;
constexpr size_t kYesterdayDashes = 44;
constexpr size_t kDaysOldDashes = 41;
constexpr uint8_t kDayCountWidth = 4;

constexpr std::array<int32_t, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kFebruary = 2;

// Characters beyond the end of a line count as spaces.
char columnOf(const ShortStr& line, size_t column) {
  return column <= line.length() ? line.at(column) : ' ';
}

// Columns first.. of the line, at most count of them (none past its end).
std::string_view columnsView(const ShortStr& line, size_t first, size_t count) {
  return first <= line.length() ? line.view().substr(first - 1, count) : std::string_view();
}

ShortStr columns(const ShortStr& line, size_t column, size_t count) {
  return padText(line.copy(column, count), static_cast<uint8_t>(count), Pad::Yes);
}

// Columns first..last all spaces (or past the end of the line).
bool blankColumns(const ShortStr& line, size_t first, size_t last) {
  for (size_t column = first; column <= last; ++column) {
    if (columnOf(line, column) != ' ') return false;
  }
  return true;
}

bool isIsolatedContinuation(const ShortStr& line) {
  return blankColumns(line, 1, kContinuationTest);
}

bool hasFileGap(const ShortStr& line) {
  return blankColumns(line, kGapColumn, kGapColumn + 1);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// MMDDYY from the date columns; every file line asks.
using DateDigits = std::array<char, 6>;
DateDigits dateDigits(const ShortStr& line) {
  return {columnOf(line, kMonthColumn), columnOf(line, kMonthColumn + 1),
          columnOf(line, kDayColumn),   columnOf(line, kDayColumn + 1),
          columnOf(line, kYearColumn),  columnOf(line, kYearColumn + 1)};
}

std::string_view viewOf(const DateDigits& digits) {
  return {digits.data(), digits.size()};
}

int32_t todayDayNumber() {
  const ShortStr today = dateMdy();  // MM-DD-YY, the year in the lists' two-digit form
  return dayNumber(toInt(today.copy(7, 2)), toInt(today.copy(1, 2)), toInt(today.copy(4, 2)));
}

ShortStr dashes(size_t count) {
  return ShortStr::repeated('-', count);
}

void writeHeaderWords(Lister& lister, int32_t age) {
  const Colours& c = lister.state.colours;
  DoorIo& io = lister.io;
  auto dateLabel = [&](size_t dashCount) {
    io.writeText(compose(c, {dashes(dashCount), Colour::Brackets, "[", Colour::Words, "Date: "}));
  };
  if (age == 0 || age == 1) {
    const char* word = age == 0 ? " Today " : " Yesterday ";
    io.writeText(compose(c, {Colour::Brackets, "[", Colour::Dashes, "-", Colour::Brackets, "[",
                             Colour::Words, word, Colour::Brackets, "]", Colour::Dashes}));
    dateLabel(age == 0 ? kTodayDashes : kYesterdayDashes);
    return;
  }
  io.writeText(compose(c, {Colour::Brackets, "[", Colour::Dashes, "-", Colour::Brackets, "[",
                           Colour::Highlight, longToText(age, kDayCountWidth), Colour::Words,
                           " days old ", Colour::Brackets, "]", Colour::Dashes}));
  dateLabel(kDaysOldDashes);
}

void recordShownFile(Lister& lister, const ShortStr& line) {
  ListingState& st = lister.state;
  if (++st.fileNumber > kFileNumberWrap) st.fileNumber = 1;
  // Written in place: the area's directory without its trailing backslash,
  // "\\", the name field, all cut to the path width.
  NumberedFile& shown = st.shownFiles[st.fileNumber];
  std::string_view directory =
      lister.areaPaths.of(lister.io, lister.conference(), st.currentArea).view();
  if (!directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
  shown.path.setLength(0);
  shown.path += directory;
  shown.path += '\\';
  shown.path += columnsView(line, kNameColumn, kNameWidth);
  if (shown.path.length() > NumberedFile::kPathWidth)
    shown.path.setLength(NumberedFile::kPathWidth);
  shown.conference = lister.conference();
}

// A file line in any pass: numbered, listed and made taggable.
void writeNumberedFile(Lister& lister, const ShortStr& line) {
  recordShownFile(lister, line);
  writeFileLine(lister, line);
  lister.state.tagBuffer.add(columnsView(line, kNameColumn, kNameWidth), lister.state.rowCount);
}

// A row that is no file line: indent spaces, its colour, then text, padded
// with spaces to padTo characters.
void writeOtherRow(Lister& lister, size_t indent, std::string_view text, size_t padTo = 0) {
  ShortStr out = ShortStr::repeated(' ', indent);
  out += lister.colour(Colour::OtherLine);
  const size_t textStart = out.length();
  out += text;
  if (out.length() < textStart + padTo) out.setLength(textStart + padTo);
  lister.io.writeListLine(out);
  countRows(lister.state.rowCount);
}

// Columns first..first + count - 1 of the line as an other row, blank past
// its end.
void writeOtherColumns(Lister& lister, size_t indent, const ShortStr& line, size_t first,
                       size_t count) {
  writeOtherRow(lister, indent, columnsView(line, first, count), count);
}

}  // namespace

void cleanLineInto(std::string_view line, uint8_t width, ShortStr& out) {
  // Most lines hold no tab, control byte or code within the width: each
  // character then takes one column, and the line is just cut.
  const size_t columns = width > 1 ? width - 1u : 0u;
  const std::string_view head = line.substr(0, columns);
  if (pc::runAbove(head, kLastControl, kCodeLead) == head.size()) {
    out = ShortStr(head.substr(0, kKeptLineWidth));
    return;
  }
  // Only the first kKeptLineWidth characters are kept, so none past them
  // need writing.
  std::array<char, kKeptLineWidth> kept;
  size_t count = 0;
  auto put = [&](char c) {
    if (count < kept.size()) kept[count++] = c;
  };
  // Characters past the line's end (or its 255th) read as NUL.
  const std::string_view text = line.substr(0, ShortStr::kMaxLength);
  auto charAt = [&](size_t i) { return i <= text.size() ? text[i - 1] : '\0'; };
  int column = 1;
  for (size_t i = 1; column < width && i <= text.size(); ++i) {
    char c = text[i - 1];
    if (c == kCodeLead && (charAt(i + 1) == 'X' || charAt(i + 1) == 'x')) column -= kCodeColumns;
    if (c == kTab) {
      for (uint8_t n = 0; n < kTabExtraColumns; ++n) put(' ');
      column += kTabExtraColumns;
      c = ' ';
    } else if (static_cast<uint8_t>(c) < kFirstPrintable) {
      c = ' ';
    }
    put(c);
    ++column;
  }
  out = ShortStr(std::string_view(kept.data(), count));
}

void cleanLine(ShortStr& line, uint8_t width) {
  const ShortStr in = line;
  cleanLineInto(in.view(), width, line);
}

void writeEntryLine(Lister& lister, const ShortStr& line, PassKind pass) {
  if (pass == PassKind::EndOfList) {
    if (line.empty() || line.at(1) == ' ') return writeOtherRow(lister, 1, line.view());
    return writeNumberedFile(lister, line);
  }
  if (isIsolatedContinuation(line)) {
    if (pass == PassKind::NewestRecord) {
      return writeOtherColumns(lister, kNewestIndent, line, kDescriptionColumn, kNewestTextWidth);
    }
    return writeOtherRow(lister, 1, line.view());
  }
  if (!hasFileGap(line)) {
    return writeOtherColumns(lister, kOtherLineIndent, line, 1, kNewestTextWidth);
  }
  writeNumberedFile(lister, line);
}

void writeFileLine(Lister& lister, const ShortStr& line) {
  writeDateHeader(lister, line);
  const Colours& c = lister.state.colours;
  const bool flagged = isFlagged(lister.flags, columnsView(line, kNameColumn, kNameWidth));
  const size_t length = line.length();
  ShortStr out;
  // Each field of the line that reaches it, after its colour when the line
  // reaches the field's first column; of the gap, column 22 is left out and
  // column 23 kept as it is.
  auto field = [&](size_t first, size_t last, const ShortStr& colour) {
    if (length < first) return;
    out += colour;
    out += line.view().substr(first - 1, std::min(last, length) - first + 1);
  };
  field(kNameColumn, kNameWidth, c[Colour::FileName]);
  if (length >= kNumberColumn) {
    out += flagged ? kFlaggedMark : ' ';
    out += c[Colour::FileDate];
    out += '#';
    out += zeroPad2(lister.state.fileNumber);
    out += ' ';
  }
  field(kSizeColumn, kGapColumn - 1, c[Colour::FileSize]);
  if (length > kGapColumn) out += line.at(kGapColumn + 1);
  field(kDateColumn, kDateGapColumn - 1, c[Colour::FileDate]);
  field(kDescriptionColumn, length, c[Colour::Description]);
  out += kFileLineEnd;
  lister.io.writeListLine(out);
  countRows(lister.state.rowCount);
}

void writeDateHeader(Lister& lister, const ShortStr& line) {
  ListingState& st = lister.state;
  const DateDigits digits = dateDigits(line);
  if (st.quitRequested || viewOf(digits) == st.previousDate.view() ||
      !isDigit(columnOf(line, kDateColumn))) {
    return;
  }
  const int32_t fileDay =
      dayNumber(toInt(columns(line, kYearColumn, 2)), toInt(columns(line, kMonthColumn, 2)),
                toInt(columns(line, kDayColumn, 2)));
  const int32_t age = todayDayNumber() - fileDay;
  const Colours& c = st.colours;
  lister.io.writeText(c[Colour::HeaderEdge]);
  writeHeaderWords(lister, age);
  lister.io.writeListLine(
      compose(c, {Colour::Highlight, columns(line, kMonthColumn, 2), "-",
                  columns(line, kDayColumn, 2), "-", columns(line, kYearColumn, 2),
                  Colour::Brackets, "]", Colour::Dashes, "-", Colour::Brackets, "]"}));
  lister.io.writeText(c[Colour::HeaderEdge]);
  st.previousDate = ShortStr(viewOf(digits));
  countRows(st.rowCount);
}

int32_t dayNumber(int32_t year, int32_t month, int32_t day) {
  int32_t days = 0;
  for (int32_t y = 0; y < year; ++y) days += (y % 4 == 0) ? 366 : 365;
  const int32_t monthsBefore = std::min<int32_t>(month - 1, 12);
  for (int32_t m = 1; m <= monthsBefore; ++m) {
    days += (m == kFebruary && year % 4 != 0) ? 28 : kMonthDays[m - 1];
  }
  return days + day;
}

void clearTagBuffer(Lister& lister) {
  lister.state.tagBuffer.clear();
}

void restartListing(Lister& lister) {
  lister.io.writeText("@CLS@");
  writeBanner(lister);
  lister.state.entry.clear();
  lister.state.rowCount = ListingState::kBannerRows;
  lister.state.previousDate = ShortStr();
}

}  // namespace lx
