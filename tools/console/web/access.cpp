/*
 * Makes or loads the console's token and decides whether a request's text carries it.
 * requestHasToken takes a candidate from the query string, then from the Cookie header, and leaves
 * the comparison to sameToken. Only query text is percent-decoded; a cookie's value is used as it
 * stands. originAllowed is a separate test that knows nothing of the token, so passing one says
 * nothing about the other. No state is kept between calls.
 */
#include "tools/console/web/access.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace lx::tools::console::web {

namespace {

constexpr size_t kTokenRandomBytes = 24;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kHexBase = 16;
constexpr int kNibbleBits = 4;
constexpr uint8_t kLowNibble = 0x0F;
constexpr std::string_view kHttpScheme = "http://";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A, and "+" becomes a space. A "%" without two hex
// digits after it, as in "%4" or "%zz", is copied unchanged rather than refused.
std::string percentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * kHexBase + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F can
  // have.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string newToken() {
  std::array<uint8_t, kTokenRandomBytes> bytes{};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the rest is requested until the array is
  // full. On failure the result is empty, which sameToken matches with nothing.
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  std::string token;
  for (uint8_t b : bytes) {
    // High half first: the byte 0xA7 becomes "a7". The 24 bytes give 48 characters.
    token += kHexDigits[b >> kNibbleBits];
    token += kHexDigits[b & kLowNibble];
  }
  return token;
}

bool readTokenFile(const std::string& path, std::string& token, std::string& error) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) {
    error = "cannot read the token file " + path + " (--token-file)";
    return false;
  }
  token = std::string(trim(line));
  // The length counts after trimming, so padding with spaces does not help a short token.
  if (token.size() < kMinTokenBytes) {
    error = "the token in " + path + " is shorter than " + std::to_string(kMinTokenBytes) +
            " characters; put a longer one on its first line (--token-file)";
    return false;
  }
  return true;
}

bool sameToken(std::string_view given, std::string_view token) {
  // Every byte of the token is looked at whatever the guess is.
  unsigned difference = given.size() == token.size() ? 0 : 1;
  // The loop follows the token's length, not the guess's, and reads 0 where the guess has run out.
  // A guess of another length has already set difference, so a longer one that merely begins with
  // the token fails too.
  for (size_t i = 0; i < token.size(); ++i) {
    char g = i < given.size() ? given[i] : 0;
    difference |= static_cast<unsigned char>(g ^ token[i]);
  }
  return difference == 0 && !token.empty();
}

std::string cookieName(unsigned port) {
  return "lx_console_" + std::to_string(port);
}

std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::optional<std::string> queryParameter(std::string_view target, std::string_view name) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) == name) {
      // A parameter without "=" is present but empty, which differs from the nullopt of a missing
      // one. The first match wins.
      return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    }
    // Must come before the removal below: npos + 1 wraps to 0, nothing would be removed and the
    // loop would never end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    size_t eq = pair.find('=');
    // Splitting at the first "=" keeps later ones in the value: "a=b=c" gives "b=c" for a. Pieces
    // without "=" are skipped.
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
      return std::string(trim(pair.substr(eq + 1)));
    }
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

bool requestHasToken(std::string_view target, std::string_view cookieHeader,
                     std::string_view cookie, std::string_view token) {
  // A wrong token in the address is not final; the cookie is still tried.
  if (auto given = queryParameter(target, kTokenParameter); given && sameToken(*given, token)) {
    return true;
  }
  auto given = cookieValue(cookieHeader, cookie);
  return given && sameToken(*given, token);
}

bool originAllowed(std::string_view origin, std::string_view host) {
  if (origin.empty() || host.empty()) return false;
  if (origin.substr(0, kHttpScheme.size()) != kHttpScheme) return false;
  return equalsIgnoringCase(origin.substr(kHttpScheme.size()), host);
}

}  // namespace lx::tools::console::web
