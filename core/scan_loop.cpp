#include "core/scan_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/list_records.h"
#include "core/listing_output.h"
#include "core/prompt.h"
#include "core/str_util.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kNul = '\0';

bool isFirstLine(std::string_view line) {
  return !line.empty() && line.front() != ' ';
}

class ScanLoop {
 public:
  explicit ScanLoop(Lister& lister) : l_(lister), st_(lister.state) {}

  void run() {
    while (st_.rescanRequested) {
      // The list's length is looked at once per record: nothing happens
      // between the test and the record's read.
      int32_t whole = 0;
      while (!st_.quitRequested && st_.recordsRead <= (whole = wholeRecords(st_.listFile))) {
        readRecord(whole);
      }
      endOfList();
    }
  }

 private:
  using Buffer = std::array<char, kListRecordSize>;

  // One record: its lines from its end to its start, each complete one
  // gathered; the unfinished one at its start carried into the older record.
  void readRecord(int32_t whole) {
    const int32_t index = loadRecord(whole);
    if (resyncing_) st_.entry.clear();
    int pos = dataEnd();
    ++st_.recordsRead;
    ShortStr text;
    if (!takeCarried(pos, text)) return;
    std::string_view line;
    while (pos >= 1 && gatherLine(pos, text, line)) {
      takeCompleteLine(line);
      text.setLength(0);
      // After a quit nothing more is read, shown or prompted for.
      if (jumpTaken() || st_.quitRequested) return;
    }
    if (index == 0) {
      takeFirstLineOfList(text.view());
    } else if (!text.empty()) {
      carried_ = text;
      carrying_ = true;
    }
  }

  // Reads the next record (of `whole` records in the list) into the buffer,
  // NULs after what a short read brought, and sets the position shown and
  // the kind of pass; the record's number.
  int32_t loadRecord(int32_t whole) {
    st_.percentRead = percentOf(st_.recordsRead, whole);
    const int32_t index = whole - st_.recordsRead;
    const size_t got = readInto(static_cast<uint32_t>(index));
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), kNul);
    pass_ = got == kListRecordSize ? PassKind::WholeRecord : PassKind::NewestRecord;
    return index;
  }

  // The last byte of data: before the NULs at the end of the buffer, then
  // the line end there.
  int dataEnd() const {
    int pos = static_cast<int>(kListRecordSize);
    skipBack(pos, kNul);
    skipBack(pos, kLf);
    skipBack(pos, kCr);
    return pos;
  }

  // The line carried from the newer record: its end when this record does
  // not end with a line end, else a complete line of its own. False when a
  // jump made at that line drops the record.
  bool takeCarried(int pos, ShortStr& text) {
    if (!carrying_) return true;
    carrying_ = false;
    if (pos == static_cast<int>(kListRecordSize)) {
      text = carried_;
      return true;
    }
    takeCompleteLine(carried_.view());
    return !jumpTaken() && !st_.quitRequested;
  }

  // Bytes read into the buffer; a read error counts as a short read.
  size_t readInto(uint32_t index) {
    size_t got = 0;
    if (st_.listFile.seek(index * kListRecordSize) != dos::kOk) return 0;
    if (st_.listFile.read(buffer_.data(), kListRecordSize, got) != dos::kOk) return got;
    return got;
  }

  char byteAt(int pos) const { return buffer_[static_cast<size_t>(pos - 1)]; }

  void skipBack(int& pos, char c) const {
    while (pos >= 1 && byteAt(pos) == c) --pos;
  }

  // Puts the bytes before pos in front of text up to an LF (true: the line
  // is complete, and `line` is it) or the start of the buffer (false). A NUL
  // drops what was gathered so far; CR bytes are left out.
  bool gatherLine(int& pos, ShortStr& text, std::string_view& line) {
    while (pos >= 1) {
      const int start = lastStopAtOrBefore(pos);
      const bool complete = start >= 1 && byteAt(start) == kLf;
      // Most lines lie whole in one record and hold no CR: the line is then
      // the buffer's own bytes, with nothing gathered to put behind.
      if (complete && text.empty() && withoutCrInPlace(start + 1, pos, line)) {
        pos = start - 1;
        return true;
      }
      text = text.empty() ? withoutCr(start + 1, pos) : withoutCr(start + 1, pos) + text;
      if (start < 1) {
        pos = 0;
        return false;
      }
      pos = start - 1;
      if (complete) {
        line = text.view();
        return true;
      }
      text.setLength(0);  // the part after a NUL is lost
    }
    return false;
  }

  // The position of the last LF or NUL at or before pos; 0 when none is.
  int lastStopAtOrBefore(int pos) const {
    const char* base = buffer_.data();
    const auto* lf = static_cast<const char*>(::memrchr(base, kLf, static_cast<size_t>(pos)));
    const char* after = lf ? lf + 1 : base;
    const auto* nul =
        static_cast<const char*>(::memrchr(after, kNul, static_cast<size_t>(base + pos - after)));
    const char* stop = nul ? nul : lf;
    return stop ? static_cast<int>(stop - base) + 1 : 0;
  }

  std::string_view bytesOf(int first, int last) const {
    return {buffer_.data() + (first - 1), static_cast<size_t>(std::max(last - first + 1, 0))};
  }

  // Bytes first..last of the buffer, its first 255, when leaving out CRs
  // leaves them in one piece (none, or only the last byte, is one); false
  // when CRs lie among them.
  bool withoutCrInPlace(int first, int last, std::string_view& out) const {
    std::string_view body = bytesOf(first, last);
    if (!body.empty() && body.back() == kCr) body.remove_suffix(1);
    if (body.find(kCr) != std::string_view::npos) return false;
    out = body.substr(0, ShortStr::kMaxLength);
    return true;
  }

  // Bytes first..last of the buffer without CRs; the first 255 are kept.
  ShortStr withoutCr(int first, int last) const {
    std::string_view body;
    if (withoutCrInPlace(first, last, body)) return ShortStr(body);
    const std::string_view bytes = bytesOf(first, last);
    std::array<char, kListRecordSize> kept;
    size_t n = 0;
    for (char c : bytes) {
      if (c != kCr) kept[n++] = c;
    }
    return ShortStr(std::string_view(kept.data(), n));
  }

  // Drops the line while resynchronising; true when it was dropped.
  bool droppedByResync(std::string_view line) {
    if (!resyncing_) return false;
    if (isFirstLine(line)) resyncing_ = false;
    return true;
  }

  // The line as the entry keeps it: its first kLineWidth characters,
  // cleaned, written straight into the entry.
  const ShortStr& stored(std::string_view line) {
    ShortStr& kept = st_.entry.addLine();
    cleanLineInto(line.substr(0, FileEntry::kLineWidth), kStoredLineWidth, kept);
    return kept;
  }

  void takeCompleteLine(std::string_view line) {
    if (droppedByResync(line)) return;
    const ShortStr& kept = stored(line);
    if (isFirstLine(kept.view()) || st_.entry.full()) {
      showEntry();
      st_.entry.clear();
    }
  }

  // The list's first line waits, with the lines gathered before it, for
  // the end of the list.
  void takeFirstLineOfList(std::string_view line) {
    if (droppedByResync(line)) return;
    stored(line);
  }

  bool jumpRequested() const { return st_.jumpOlder || st_.jumpNewer; }

  // Drops what is left of the record and carries nothing after a jump.
  bool jumpTaken() {
    if (st_.jumpOlder) {
      resyncing_ = true;
      st_.jumpOlder = false;
    } else if (st_.jumpNewer) {
      // Back at the end of the list the reading starts as at the first start.
      resyncing_ = st_.recordsRead != 0;
      st_.jumpNewer = false;
    } else {
      return false;
    }
    carrying_ = false;
    return true;
  }

  void pollNonstop() {
    if (l_.io.pollKey().key != 0) st_.nonstop = false;
  }

  void pagingBefore(int n) {
    if (st_.nonstop) return pollNonstop();
    const int len = l_.screenLength();
    const int rows = st_.rowCount;
    bool full = false;
    switch (st_.scanMode) {
      case ScanMode::Line:
        full = true;
        break;
      case ScanMode::Screen:
        full = pass_ == PassKind::NewestRecord ? len - 1 < rows : len - 2 < rows;
        break;
      case ScanMode::FileId:
        full = rows + n > len;
        break;
    }
    if (full) runPrompt(l_);
  }

  void pagingAfter() {
    if (st_.nonstop) return pollNonstop();
    const int len = l_.screenLength();
    const int rows = st_.rowCount;
    bool full = false;
    switch (st_.scanMode) {
      case ScanMode::Line:
        full = true;
        break;
      case ScanMode::Screen:
        full = len - 2 < rows;
        break;
      case ScanMode::FileId:
        full = len < rows;
        break;
    }
    if (full) runPrompt(l_);
  }

  void showEntry() {
    const uint8_t n = st_.entry.count();
    pagingBefore(n);
    if (st_.quitRequested || jumpRequested()) return;
    for (uint8_t i = n; i >= 1; --i) {
      if (st_.quitRequested || !(l_.screenLength() > st_.rowCount || st_.nonstop)) return;
      writeEntryLine(l_, st_.entry.readOrder(i), pass_);
      pagingAfter();
      if (jumpRequested()) return;
    }
  }

  void endOfList() {
    bool jumped = false;
    for (uint8_t i = st_.entry.count(); i >= 1 && !st_.quitRequested; --i) {
      writeEntryLine(l_, st_.entry.readOrder(i), PassKind::EndOfList);
      pagingAfter();
      if ((jumped = jumpTaken())) break;
    }
    // A jump from a prompt among these lines goes on reading at once.
    if (jumped) return;
    st_.rescanRequested = false;
    if (st_.quitRequested) return;
    runPrompt(l_);
    jumpTaken();
  }

  Lister& l_;
  ListingState& st_;
  Buffer buffer_{};
  PassKind pass_ = PassKind::NewestRecord;
  ShortStr carried_;
  bool carrying_ = false;
  bool resyncing_ = false;
};

}  // namespace

void runScan(Lister& lister) {
  ScanLoop(lister).run();
}

}  // namespace lx
