// Turns a parsed description into files: each section gives the bytes of
// one file (or one directory), computed apart from the writing.
#pragma once
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tools/bbsgen/description.h"
#include "tools/bbsgen/expand.h"
#include "tools/bbsgen/fields.h"
#include "tools/bbsgen/record_kinds.h"

namespace bbsgen {

// Computes in memory the bytes of the files and directories a parsed description asks for, so a
// bad line throws ParseError before writing begins. Sections are handled in their order in the
// description, because a record may start as a copy of a file built earlier in the same run. The
// section's kind picks one encoder, which expands tokens first and then lays the result out as
// fixed records or text lines. The finished list keeps the section order and is handed on to be
// written.
struct OutputFile {
  std::string dosPath;
  bool isDirectory = false;
  std::string bytes;
};

class Builder {
 public:
  // Only a reference to the expander is kept, so it must outlive the Builder.
  explicit Builder(const Expander& expander) : expander_(expander) {}

  std::vector<OutputFile> build(const Description& d) {
    std::vector<OutputFile> out;
    for (const Section& s : d.sections) {
      // Variables were already gathered into the description's vars by the parser; this section
      // has no path and would otherwise become a nameless file.
      if (s.kind == SectionKind::Vars) continue;
      OutputFile file{expander_.expand(s.path), s.kind == SectionKind::Dir, {}};
      file.bytes = bytesOf(s);
      // Recorded only after bytesOf, so like= finds files from earlier sections and not the one
      // being built. When a path occurs twice, later copies see the newer bytes.
      if (!file.isDirectory) built_[upper(file.dosPath)] = file.bytes;
      out.push_back(std::move(file));
    }
    return out;
  }

 private:
  static std::string upper(std::string s) {
    // The cast to unsigned char is required: toupper is undefined for negative values, which bytes
    // above 0x7F can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  std::string bytesOf(const Section& s) {
    switch (s.kind) {
      case SectionKind::NodeConfig:
      case SectionKind::DropRecord:
      case SectionKind::NodeStatus:
        return recordBytes(s, *recordKindOf(s.kind));
      case SectionKind::Strings:
        return stringTableBytes(s);
      case SectionKind::Text:
        return textBytes(s);
      case SectionKind::FlagsCorvane:
        return withTail(s, corvaneFlagBytes(s));
      case SectionKind::FlagsVelora:
        return withTail(s, veloraFlagBytes(s));
      case SectionKind::Dir:
      case SectionKind::Vars:
        return {};
    }
    return {};
  }

  // A record starts zero-filled, or as a copy of an earlier file
  // (like=PATH); size=N writes only its first N bytes.
  std::string recordBytes(const Section& s, const RecordKind& kind) {
    std::string bytes(kind.size, '\0');
    if (auto like = s.options.find("like"); like != s.options.end()) {
      auto it = built_.find(upper(expander_.expand(like->second)));
      // A path that is built further down counts as missing too, so the order of sections matters
      // here.
      if (it == built_.end()) throw ParseError{s.headerLine, "like= names no earlier file"};
      bytes = it->second;
      // The copied file may be shorter (it had size=) or longer (another kind). The field writes
      // below do no bounds check of their own and rely on exactly kind.size bytes.
      bytes.resize(kind.size, '\0');
    }
    // Lines apply in order on top of the starting bytes, so the last assignment to a field wins
    // and fields not named keep the copied or zero value.
    for (const Line& line : s.lines) {
      std::string name, value;
      if (!splitAssignment(line.text, name, value))
        throw ParseError{line.number, "expected field = value"};
      std::string error;
      auto place = resolvePlace(kind.fields, name, kind.size, error);
      if (!place) throw ParseError{line.number, error};
      if (!writeValue(reinterpret_cast<uint8_t*>(bytes.data()), *place, expander_.expand(value),
                      error)) {
        throw ParseError{line.number, name + ": " + error};
      }
    }
    // Cutting comes last: fields past the cut can still be assigned without error, but their bytes
    // are not in the file. The cut bytes are also what a later like= copies.
    return truncated(s, bytes);
  }

  std::string truncated(const Section& s, std::string bytes) const {
    auto size = s.options.find("size");
    if (size == s.options.end()) return bytes;
    auto n = parseInteger(size->second);
    if (!n || *n < 0) throw ParseError{s.headerLine, "size= needs a byte count"};
    // A size above the record's length pads with zeros instead of cutting.
    bytes.resize(static_cast<size_t>(*n), '\0');
    return bytes;
  }

  // "N = text" lines; count=N records (200 unless told).
  std::string stringTableBytes(const Section& s) {
    namespace st = lx::records::string_table;
    size_t count = st::kTextCount;
    if (auto c = s.options.find("count"); c != s.options.end()) {
      auto n = parseInteger(c->second);
      if (!n || *n < 0) throw ParseError{s.headerLine, "count= needs a number"};
      count = static_cast<size_t>(*n);
    }
    std::string bytes(count * st::kRecordSize, '\0');
    for (const Line& line : s.lines) {
      std::string name, value;
      // A line without "=" and a name that is not a number both end up as nullopt, so one message
      // covers them and the range errors.
      auto n = splitAssignment(line.text, name, value) ? parseInteger(name) : std::nullopt;
      if (!n || *n < 1 || static_cast<size_t>(*n) > count) {
        throw ParseError{line.number,
                         "expected N = text with N from 1 to " + std::to_string(count)};
      }
      std::string error;
      // Texts are numbered from 1 but stored from 0: text 3 starts at 2 * kRecordSize, and its
      // length byte sits kText bytes further on.
      Place p{(static_cast<size_t>(*n) - 1) * st::kRecordSize + st::kText, FieldType::Str,
              st::kTextCapacity};
      if (!writeValue(reinterpret_cast<uint8_t*>(bytes.data()), p, expander_.expand(value),
                      error)) {
        throw ParseError{line.number, error};
      }
    }
    return bytes;
  }

  // Lines end in CR LF (lf: LF only); noeol leaves the last line open.
  // A line "\" is an empty line kept at the end; "\[" and "\#" start a line
  // with "[" or "#".
  std::string textBytes(const Section& s) const {
    const std::string eol = s.options.count("lf") ? "\n" : "\r\n";
    std::string bytes;
    for (size_t i = 0; i < s.lines.size(); ++i) {
      // Escapes are looked for before expansion, so a backslash that comes out of a token is not
      // taken for one.
      std::string text = s.lines[i].text;
      if (text == "\\") {
        text.clear();
      } else if (text.starts_with("\\[") || text.starts_with("\\#")) {
        text.erase(0, 1);
      }
      bytes += expander_.expand(text);
      // Each line but the last always gets its ending. Lines "a" and "b" give a CR LF b CR LF, or
      // a CR LF b with noeol; a section without lines gives an empty file.
      if (i + 1 < s.lines.size() || !s.options.count("noeol")) bytes += eol;
    }
    return bytes;
  }

  std::string corvaneFlagBytes(const Section& s) const {
    std::string bytes;
    for (const Line& line : s.lines) {
      std::string name = expander_.expand(line.text);
      if (name.size() > flag_file::kCorvaneNameCapacity)
        throw ParseError{line.number, "name longer than 12"};
      // Zero-filled record with the length in byte 0 and the name from byte 1: "GAME.ZIP" gives 8,
      // then the eight characters, then zeros. Replacing as many bytes as are put in keeps the
      // record's size.
      std::string record(flag_file::kCorvaneRecordSize, '\0');
      record[0] = static_cast<char>(name.size());
      record.replace(1, name.size(), name);
      bytes += record;
    }
    return bytes;
  }

  // "path [conference [last byte]]".
  std::string veloraFlagBytes(const Section& s) const {
    std::string bytes;
    for (const Line& line : s.lines) {
      // Expansion runs before the split, so a variable holding spaces can supply the path and the
      // numbers together.
      std::vector<std::string> words = splitWords(expander_.expand(line.text));
      std::string record(flag_file::kVeloraRecordSize, '\0');
      const std::string& path = words.at(0);
      if (path.size() > flag_file::kVeloraPathCapacity)
        throw ParseError{line.number, "path too long"};
      record[0] = static_cast<char>(path.size());
      record.replace(1, path.size(), path);
      // Words 1 and 2 are the optional numbers. One left out stays zero, and words after the third
      // are ignored.
      for (size_t i = 1; i < words.size() && i <= 2; ++i) {
        auto v = parseInteger(words[i]);
        if (!v || *v < 0 || *v > 255) throw ParseError{line.number, "expected a byte: " + words[i]};
        record[i == 1 ? flag_file::kVeloraConference : flag_file::kVeloraLastByte] =
            static_cast<char>(*v);
      }
      bytes += record;
    }
    return bytes;
  }

  // tail=N: N zero bytes after the records (a broken last record).
  std::string withTail(const Section& s, std::string bytes) const {
    auto tail = s.options.find("tail");
    if (tail == s.options.end()) return bytes;
    auto n = parseInteger(tail->second);
    if (!n || *n < 0) throw ParseError{s.headerLine, "tail= needs a byte count"};
    return bytes + std::string(static_cast<size_t>(*n), '\0');
  }

  const Expander& expander_;
  // Bytes of each file built so far, keyed by upper-cased path so that like= matches whatever the
  // case.
  std::map<std::string, std::string> built_;
};

}  // namespace bbsgen
