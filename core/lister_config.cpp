#include "core/lister_config.h"

#include <algorithm>
#include <cctype>

#include "core/host_text_file.h"
#include "core/str_util.h"
#include "platform/dos/dos.h"

namespace lx {

namespace {

constexpr char kCommentLead = ';';
constexpr int kHighestSecurityLevel = 255;

// The next line that is not a comment; empty at the end of the file.
ShortStr nextValue(HostTextFile& file) {
  ShortStr line;
  while (file.next(line)) {
    if (line.at(1) != kCommentLead) return line;
  }
  return {};
}

bool isDecimal(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::optional<ListerConfig> readListerConfig(const std::string& path) {
  if (!pc::dos::fileExists(path)) return std::nullopt;
  HostTextFile file(path);
  ListerConfig config;
  config.bannerText = nextValue(file);
  for (size_t n = 1; n <= Colours::kCount; ++n) {
    config.colours.number(n) = padText(nextValue(file), Colours::kWidth, Pad::No);
  }
  return config;
}

ScanMode scanModeFromSwitches(const std::vector<std::string>& words, ScanMode mode) {
  for (const std::string& word : words) {
    ShortStr upper = upperCase(ShortStr(word));
    if (upper == "-SC") mode = ScanMode::Screen;
    if (upper == "-ID") mode = ScanMode::FileId;
    if (upper == "-LN") mode = ScanMode::Line;
  }
  return mode;
}

std::optional<uint8_t> privateMinLevel(const std::string& word) {
  // A level past 255 would wrap to a low one and open the list to callers
  // the sysop meant to keep out, so such a word closes it instead.
  if (!isDecimal(word)) return std::nullopt;
  int level = 0;
  for (char digit : word) {
    level = level * 10 + (digit - '0');
    if (level > kHighestSecurityLevel) return std::nullopt;
  }
  return static_cast<uint8_t>(level);
}

std::vector<std::string> commandLineWords() {
  std::vector<std::string> words;
  for (int i = 1; i <= pc::dos::paramCount(); ++i) words.push_back(pc::dos::paramStr(i));
  return words;
}

}  // namespace lx
