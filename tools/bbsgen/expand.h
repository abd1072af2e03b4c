// Token expansion in description lines: {today}, {today-N}, {today+N} as
// MM-DD-YY, {now} as HH:MM:SS, {xHH} as one byte, {name} as a variable; any
// other brace text stays as it is.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bbsgen {

using Vars = std::map<std::string, std::string>;

// A full match must give exactly 3: the final %c picks up anything left after the day and makes it
// 4. Impossible dates such as 2024-02-30 get through sscanf and are turned away by ok() below.
inline std::optional<std::chrono::year_month_day> parseIsoDate(std::string_view text) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  char tail = 0;
  std::string s(text);
  if (std::sscanf(s.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m},
                                   std::chrono::day{d}};
  if (!date.ok()) return std::nullopt;
  return date;
}

inline std::chrono::year_month_day localToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 1 is February 2024.
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

// The machine's local time of day as HH:MM:SS.
inline std::string localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

// True for HH:MM:SS with hours 0..23 and minutes and seconds 0..59.
inline bool isTimeOfDay(std::string_view text) {
  unsigned h = 0, m = 0, s = 0;
  char tail = 0;
  std::string t(text);
  // The length test turns away 9:05:00, which sscanf alone would accept; %c turns away 1:02:03x,
  // which has the right length.
  return t.size() == 8 && std::sscanf(t.c_str(), "%2u:%2u:%2u%c", &h, &m, &s, &tail) == 3 &&
         h < 24 && m < 60 && s < 60;
}

// MM-DD-YY, as the host writes dates in file lists.
inline std::string mdy(std::chrono::year_month_day date) {
  constexpr int kCentury = 100;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u-%02u-%02d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()) % kCentury);
  return buffer;
}

class Expander {
 public:
  Expander(std::chrono::year_month_day today, std::string now, const Vars& vars)
      : today_(today), now_(std::move(now)), vars_(vars) {}

  // Replaced text is not scanned again, so {x7B} gives a plain "{". When a brace text is unknown,
  // only its "{" is copied and the scan goes on at the next character: in "{a{now}" the inner
  // {now} is still expanded.
  std::string expand(std::string_view line) const {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      size_t close = line[i] == '{' ? line.find('}', i) : std::string_view::npos;
      if (close != std::string_view::npos) {
        if (auto value = token(line.substr(i + 1, close - i - 1))) {
          out += *value;
          i = close + 1;
          continue;
        }
      }
      out += line[i++];
    }
    return out;
  }

 private:
  std::optional<std::string> token(std::string_view name) const {
    // Built-in forms come before variables. A variable whose name starts with "today", is "now",
    // or has three characters starting with "x" can't be reached through a token.
    if (name.starts_with("today")) return dateToken(name.substr(5));
    if (name == "now") return now_;
    if (name.size() == 3 && name[0] == 'x') return byteToken(name.substr(1));
    auto it = vars_.find(std::string(name));
    if (it != vars_.end()) return it->second;
    return std::nullopt;
  }

  std::optional<std::string> dateToken(std::string_view offset) const {
    int days = 0;
    if (!offset.empty()) {
      if (offset[0] != '+' && offset[0] != '-') return std::nullopt;
      std::string digits(offset.substr(1));
      // Digits are checked first because stoi would read "5x" as 5 and would accept a second sign.
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
      }
      days = std::stoi(digits) * (offset[0] == '-' ? -1 : 1);
    }
    // Going through sys_days carries over months and leap years: 2024-03-01 with -1 gives
    // 02-29-24.
    auto shifted = std::chrono::sys_days{today_} + std::chrono::days{days};
    return mdy(std::chrono::year_month_day{shifted});
  }

  // Expects the two characters that token() passes on; "0D" gives the byte 13.
  static std::optional<std::string> byteToken(std::string_view hex) {
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(1, static_cast<char>(std::stoi(std::string(hex), nullptr, 16)));
  }

  std::chrono::year_month_day today_;
  std::string now_;
  // Held by reference: the map must outlive the Expander.
  const Vars& vars_;
};

}  // namespace bbsgen
