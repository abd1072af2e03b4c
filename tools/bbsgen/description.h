// The readable description of a BBS tree, parsed into sections. See
// README.md beside this file for the format.
#pragma once
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bbsgen/expand.h"

namespace bbsgen {

enum class SectionKind {
  Vars,
  NodeConfig,
  DropRecord,
  NodeStatus,
  Strings,
  Text,
  FlagsCorvane,
  FlagsVelora,
  Dir
};

struct Line {
  int number;  // in the description, for messages
  std::string text;
};

struct Section {
  SectionKind kind;
  std::string path;  // DOS path of the file or directory written
  std::map<std::string, std::string> options;
  std::vector<Line> lines;
  int headerLine = 0;
};

struct Description {
  Vars vars;
  std::vector<Section> sections;
};

struct ParseError {
  int line;
  std::string message;
};

inline const std::map<std::string_view, SectionKind>& sectionKinds() {
  static const std::map<std::string_view, SectionKind> kinds = {
      {"vars", SectionKind::Vars},
      {"node_config", SectionKind::NodeConfig},
      {"drop_record", SectionKind::DropRecord},
      {"node_status", SectionKind::NodeStatus},
      {"strings", SectionKind::Strings},
      {"text", SectionKind::Text},
      {"flags_corvane", SectionKind::FlagsCorvane},
      {"flags_velora", SectionKind::FlagsVelora},
      {"dir", SectionKind::Dir},
  };
  return kinds;
}

inline std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

inline std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// "[kind path option=value ...]" with a known kind; anything else is not a
// header (so a text line may start with "[").
inline bool parseHeader(std::string_view line, Section& out) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::vector<std::string> words = splitWords(line.substr(1, line.size() - 2));
  if (words.empty()) return false;
  auto kind = sectionKinds().find(words[0]);
  if (kind == sectionKinds().end()) return false;
  out = Section{kind->second, {}, {}, {}, 0};
  for (size_t i = 1; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    if (eq != std::string::npos) {
      out.options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    } else if (out.path.empty()) {
      out.path = words[i];
    } else {
      out.options[words[i]] = "";
    }
  }
  return true;
}

// Splits "name = value"; a value in double quotes keeps its spaces.
inline bool splitAssignment(std::string_view line, std::string& name, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  name = trim(line.substr(0, eq));
  value = trim(line.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return !name.empty();
}

inline bool isTextKind(SectionKind kind) {
  return kind == SectionKind::Text;
}

inline Description parseDescription(std::istream& in) {
  Description d;
  Section* current = nullptr;
  std::string raw;
  int number = 0;
  auto finishText = [&] {
    // Blank lines that only separate sections are not part of a text file.
    if (current && isTextKind(current->kind)) {
      while (!current->lines.empty() && current->lines.back().text.empty())
        current->lines.pop_back();
    }
  };
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Section header;
    if (parseHeader(raw, header)) {
      finishText();
      header.headerLine = number;
      if (header.kind != SectionKind::Vars && header.path.empty()) {
        throw ParseError{number, "section needs a path"};
      }
      d.sections.push_back(std::move(header));
      current = &d.sections.back();
      continue;
    }
    // "#" starts a comment everywhere, text files included ("\#" writes a "#").
    if (raw.starts_with("#")) continue;
    if (current && isTextKind(current->kind)) {
      current->lines.push_back({number, raw});
      continue;
    }
    std::string t = trim(raw);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;  // ";" too outside text files
    if (!current || current->kind == SectionKind::Vars) {
      std::string name, value;
      if (!splitAssignment(t, name, value)) throw ParseError{number, "expected name = value"};
      d.vars[name] = value;
      continue;
    }
    current->lines.push_back({number, t});
  }
  finishText();
  return d;
}

}  // namespace bbsgen
