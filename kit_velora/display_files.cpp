#include "kit_velora/display_files.h"

#include <array>
#include <optional>
#include <string>

#include "core/str_util.h"
#include "platform/dos/dos.h"

namespace lx::velora {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr size_t kReadBlockBytes = 4096;
constexpr std::array<const char*, 3> kVariantExtensions = {".PCB", ".ANS", ".ASC"};

// A display file read character by character, as the runtime's text files
// read: a line ends at LF, CR LF or CR, and a Ctrl-Z ends the text. A read
// error inside the file ends the program with the runtime's I/O error.
class DisplayFileReader {
 public:
  bool open(const ShortStr& path) {
    return file_.open(path.str(), pc::dos::Access::Read, pc::dos::Share::Compatibility) ==
           pc::dos::kOk;
  }
  bool ended() { return !peek(); }
  // The characters up to the line's end; lineEnded tells whether a line end
  // followed them (the last line of a file may have none).
  std::string readLine(bool& lineEnded) {
    std::string line;
    lineEnded = false;
    while (std::optional<char> c = peek()) {
      ++pos_;
      if (*c == kLf) {
        lineEnded = true;
        break;
      }
      if (*c == kCr) {
        if (peek() == kLf) ++pos_;
        lineEnded = true;
        break;
      }
      line.push_back(*c);
    }
    return line;
  }
  void close() { file_.close(); }

 private:
  std::optional<char> peek() {
    while (pos_ >= buffer_.size() && !atEnd_) fill();
    if (pos_ >= buffer_.size()) return std::nullopt;
    return buffer_[pos_];
  }
  void fill() {
    buffer_.assign(kReadBlockBytes, '\0');
    pos_ = 0;
    size_t got = 0;
    pc::dos::checkIo(file_.read(buffer_.data(), buffer_.size(), got));
    buffer_.resize(got);
    size_t ctrlZ = buffer_.find(kCtrlZ);
    if (ctrlZ != std::string::npos) buffer_.resize(ctrlZ);
    atEnd_ = got == 0 || ctrlZ != std::string::npos;
  }

  pc::dos::File file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool atEnd_ = false;
};

bool anyVariantExists(const ShortStr& name) {
  for (const char* extension : kVariantExtensions) {
    if (pc::dos::fileExists((name + extension).str())) return true;
  }
  return false;
}

bool isFamilyName(const ShortStr& name) {
  constexpr size_t kSuffixLength = sizeof(display_files::kFamilySuffix) - 1;
  return name.length() >= kSuffixLength &&
         upperCase(name.copy(name.length() - kSuffixLength + 1, kSuffixLength)) ==
             display_files::kFamilySuffix;
}

// The family's name with the caller's conference access group in place of "ALL".
ShortStr groupMember(const KitState& kit, const ShortStr& familyName) {
  constexpr size_t kSuffixLength = sizeof(display_files::kFamilySuffix) - 1;
  return familyName.copy(1, familyName.length() - kSuffixLength) + kit.drop.conferenceAccessGroup();
}

}  // namespace

bool hasExtension(const ShortStr& path) {
  std::string_view text = path.view();
  size_t nameStart = text.find_last_of("\\/:");
  std::string_view name = nameStart == std::string_view::npos ? text : text.substr(nameStart + 1);
  return name.find('.') != std::string_view::npos;
}

ShortStr displayFileName(const KitState& kit, const ShortStr& name, FamilyChoice choice) {
  ShortStr chosen = name;
  if (isFamilyName(name)) {
    ShortStr group = groupMember(kit, name);
    if (choice == FamilyChoice::GroupFirst) {
      chosen = anyVariantExists(group) ? group : name;
    } else {
      chosen = anyVariantExists(name) ? name : group;
    }
  }
  if (hasExtension(chosen)) return chosen;
  ShortStr preferred = chosen + display_files::kPreferredExtension;
  return pc::dos::fileExists(preferred.str()) ? preferred : chosen + "." + kit.drop.terminalMode();
}

std::vector<ShortStr> lineChunks(std::string_view line) {
  std::vector<ShortStr> chunks;
  ShortStr chunk;
  for (char c : line) {
    if ((c == kEsc && !chunk.empty()) || chunk.length() == ShortStr::kMaxLength) {
      chunks.push_back(chunk);
      chunk = ShortStr();
    }
    chunk += c;
  }
  if (!chunk.empty()) chunks.push_back(chunk);
  return chunks;
}

bool DisplayFiles::showing() const {
  return !kit_.online().sysopFlagG;
}

bool DisplayFiles::stoppedByCaller() {
  OnlineState& online = kit_.online();
  if (!online.listingAborted) return false;
  online.listingAborted = false;
  return true;
}

bool DisplayFiles::showFile(const ShortStr& name) {
  DisplayFileReader file;
  if (!file.open(displayFileName(kit_, name, FamilyChoice::GroupFirst))) return false;
  while (!file.ended() && showing()) {
    bool lineEnded = false;
    for (const ShortStr& chunk : lineChunks(file.readLine(lineEnded))) output_.writeText(chunk);
    // The last line of a file without a final line end gets none.
    if (lineEnded) output_.writeLine(ShortStr());
    if (stoppedByCaller()) break;
  }
  file.close();
  OnlineState& online = kit_.online();
  if (!online.pauseOn) online.lineCount = 1;
  online.pauseOn = true;
  return true;
}

bool DisplayFiles::showFileRaw(const ShortStr& name) {
  DisplayFileReader file;
  if (!file.open(displayFileName(kit_, name, FamilyChoice::AllFirst))) return false;
  while (!file.ended() && showing()) {
    bool lineEnded = false;
    std::string line = file.readLine(lineEnded);
    // A line longer than one text goes out whole, in pieces, with one line end.
    std::string_view rest = line;
    while (rest.size() > ShortStr::kMaxLength) {
      output_.writeRaw(ShortStr(rest.substr(0, ShortStr::kMaxLength)));
      rest.remove_prefix(ShortStr::kMaxLength);
    }
    output_.writeRawLine(ShortStr(rest));
    if (stoppedByCaller()) break;
  }
  file.close();
  kit_.online().pauseOn = true;
  return true;
}

}  // namespace lx::velora
