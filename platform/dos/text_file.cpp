// DOS text files: CR LF line ends out, any of LF, CR LF, CR in, Ctrl-Z ends.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace lx::pc::dos {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
// Outside 0 to 255, so no byte of a file, 0xFF included, can be taken for it.
constexpr int kNoChar = -1;
// Where the first CR or LF is (npos: none). Two byte searches are much
// faster than one for either byte over a long line.
size_t lineEndIn(std::string_view text) {
  const void* lf = std::memchr(text.data(), kLf, text.size());
  const size_t lfAt =
      lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : std::string_view::npos;
  // A CR counts only before the LF, so the search stops there: "ab\r\ncd" has its LF at 3 and
  // gives 2, while "ab\ncd\r" gives 2 without looking at the later CR.
  const void* cr = std::memchr(text.data(), kCr, lf ? lfAt : text.size());
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : lfAt;
}
constexpr std::string_view kLineEnd = "\r\n";
// Appending looks for the Ctrl-Z that ends the text in the last block only,
// as the DOS runtime does.
constexpr uint32_t kAppendScanBytes = 128;
}  // namespace

TextFile::~TextFile() {
  closeQuietly();
}

TextFile::TextFile(TextFile&& other) noexcept {
  takeFrom(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    closeQuietly();
    takeFrom(other);
  }
  return *this;
}

// The machine's list holds plain pointers, so the entry must move to the new address. The source
// ends up closed, with no owner and no buffered text, so its destructor neither writes the text
// again nor unregisters the new object.
void TextFile::takeFrom(TextFile& other) {
  file_ = std::move(other.file_);
  in_ = std::move(other.in_);
  inPos_ = other.inPos_;
  atEnd_ = other.atEnd_;
  out_ = std::move(other.out_);
  mode_ = other.mode_;
  owner_ = other.owner_;
  if (owner_) owner_->replace(&other, this);
  other.owner_ = nullptr;
  other.mode_ = Mode::Closed;
  other.in_.clear();
  other.out_.clear();
  other.inPos_ = 0;
}

void TextFile::flushQuietly() {
  if (!out_.empty()) (void)file_.writeBytes(out_.data(), out_.size());
  out_.clear();
}

// Buffered output has to go out before file_ is replaced. Write errors are dropped here; a caller
// who needs them calls close().
void TextFile::closeQuietly() {
  if (mode_ == Mode::Output) flushQuietly();
  stopOutput();
  file_ = File();
  mode_ = Mode::Closed;
  in_.clear();
  inPos_ = 0;
  atEnd_ = false;
}

void TextFile::startOutput() {
  mode_ = Mode::Output;
  // Without a machine the file is in no list, and its text goes out only through its own flush,
  // close or destructor.
  if (hasMachine()) {
    owner_ = &dosState();
    owner_->adopt(this);
  }
}

void TextFile::stopOutput() {
  if (owner_) owner_->release(this);
  owner_ = nullptr;
}

int TextFile::openRead(const std::string& dosPath) {
  closeQuietly();
  if (int rc = file_.open(dosPath, Access::Read, Share::Compatibility)) return rc;
  mode_ = Mode::Input;
  return kOk;
}

int TextFile::create(const std::string& dosPath) {
  closeQuietly();
  if (int rc = file_.create(dosPath)) return rc;
  startOutput();
  return kOk;
}

int TextFile::openAppend(const std::string& dosPath) {
  closeQuietly();
  // Reading is needed too, as the tail is searched before anything is appended.
  if (int rc = file_.open(dosPath, Access::ReadWrite, Share::Compatibility)) return rc;
  uint32_t size = 0;
  int rc = file_.size(size);
  // A file of 1000 bytes is searched from 872; a Ctrl-Z at index 100 of the tail cuts it at 972.
  // Left in place, it would hide the appended text from fill(), which stops there. A file of 128
  // bytes or less is searched whole.
  uint32_t tailStart = size > kAppendScanBytes ? size - kAppendScanBytes : 0;
  std::string tail(size - tailStart, '\0');
  size_t got = 0;
  if (rc == kOk) rc = file_.seek(tailStart);
  if (rc == kOk) rc = file_.read(tail.data(), tail.size(), got);
  if (rc == kOk) {
    size_t ctrlZ = tail.find(kCtrlZ, 0);
    // A short read leaves the rest of tail unread, so a match counts only within got.
    if (ctrlZ != std::string::npos && ctrlZ < got) {
      rc = file_.seek(tailStart + static_cast<uint32_t>(ctrlZ));
      if (rc == kOk) rc = file_.truncateHere();
    } else {
      rc = file_.seek(size);
    }
  }
  if (rc != kOk) {
    closeQuietly();
    return rc;
  }
  startOutput();
  return kOk;
}

int TextFile::fill() {
  // This moves or overwrites the buffer, so no view into in_ may be used after a call to peekChar.
  in_.erase(0, inPos_);
  inPos_ = 0;
  size_t had = in_.size();
  in_.resize(had + kBufferSize);
  size_t got = 0;
  int rc = file_.read(in_.data() + had, kBufferSize, got);
  in_.resize(had + got);
  if (rc != kOk) return rc;
  size_t ctrlZ = in_.find(kCtrlZ, had);
  if (ctrlZ != std::string::npos) in_.resize(ctrlZ);
  // Only an empty read or a Ctrl-Z ends the text; a short read does not.
  if (got == 0 || ctrlZ != std::string::npos) atEnd_ = true;
  return kOk;
}

int TextFile::peekChar(int& c) {
  while (inPos_ >= in_.size() && !atEnd_) {
    if (int rc = fill()) return rc;
  }
  // The end of the text is no error: kOk comes back with kNoChar.
  c = inPos_ < in_.size() ? static_cast<unsigned char>(in_[inPos_]) : kNoChar;
  return kOk;
}

int TextFile::readLine(std::string& line, size_t keep) {
  line.clear();
  if (mode_ == Mode::Closed) return kIoFileNotOpen;
  if (mode_ != Mode::Input) return kIoNotOpenForInput;
  int c = kNoChar;
  if (int rc = peekChar(c)) return rc;
  // Only a call that finds no character at all fails, so a last line without a line end is still
  // returned.
  if (c == kNoChar) return kIoReadPastEnd;
  // Buffer by buffer: the characters up to a line end, kept while there is room.
  while (peekChar(c) == kOk && c != kNoChar) {
    const std::string_view rest = std::string_view(in_).substr(inPos_);
    const size_t end = lineEndIn(rest);
    const std::string_view part = rest.substr(0, end);
    // With keep 3, "abcdef" gives "abc"; the rest is still consumed, so the next call starts at
    // the next line.
    if (line.size() < keep) line.append(part.substr(0, keep - line.size()));
    inPos_ += part.size();
    if (end == std::string_view::npos) continue;
    const char ending = in_[inPos_++];
    if (ending == kCr) {
      // The LF of a CR LF pair may be the first byte of the next block, so peekChar may have to
      // refill before it can be skipped.
      if (int rc = peekChar(c)) return rc;
      if (c == kLf) ++inPos_;
    }
    return kOk;
  }
  return peekChar(c);
}

bool TextFile::eof() {
  if (mode_ != Mode::Input) return true;
  int c = kNoChar;
  // A read error counts as the end, so a loop that runs until eof() stops.
  return peekChar(c) != kOk || c == kNoChar;
}

int TextFile::write(const std::string& text) {
  if (mode_ == Mode::Closed) return kIoFileNotOpen;
  if (mode_ != Mode::Output) return kIoNotOpenForOutput;
  out_ += text;
  // A host error may show up only in a later write, flush or close than the one that supplied the
  // text.
  return out_.size() >= kBufferSize ? flush() : kOk;
}

int TextFile::writeLine(const std::string& text) {
  if (int rc = write(text)) return rc;
  return write(std::string(kLineEnd));
}

int TextFile::flush() {
  if (mode_ == Mode::Closed) return kIoFileNotOpen;
  if (mode_ != Mode::Output || out_.empty()) return kOk;
  int rc = file_.write(out_.data(), out_.size());
  out_.clear();  // a failed block is reported once, not again with every later write
  return rc;
}

int TextFile::close() {
  if (mode_ == Mode::Closed) return kIoFileNotOpen;
  int rc = flush();
  int closed = file_.close();
  // flush() has emptied out_, even on failure, so this writes nothing twice; it unregisters the
  // file and resets its state. The flush error wins over the close error.
  closeQuietly();
  return rc != kOk ? rc : closed;
}

void DosState::adopt(TextFile* file) {
  outputFiles_.push_back(file);
}

void DosState::release(TextFile* file) {
  std::erase(outputFiles_, file);
}

void DosState::replace(TextFile* from, TextFile* to) {
  std::replace(outputFiles_.begin(), outputFiles_.end(), from, to);
}

void DosState::flushOpenTextFiles() {
  // Works on a copy, so a change to the list during a flush cannot upset the loop.
  for (TextFile* file : std::vector<TextFile*>(outputFiles_)) file->flushQuietly();
}

DosState::~DosState() {
  // Files may outlive the machine (a test's locals); they stop reporting here.
  for (TextFile* file : outputFiles_) file->owner_ = nullptr;
}

}  // namespace lx::pc::dos
