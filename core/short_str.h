// A length-prefixed byte string of 0..255 characters in code page 437.
// Positions count from 1, as in every algorithm of the door; a result that
// would grow past 255 characters is cut at 255.
#pragma once
#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lx {

class ShortStr {
 public:
  static constexpr size_t kMaxLength = 255;

  // Written out rather than defaulted: a defaulted one would make ShortStr()
  // and {} fill all 255 bytes with zeros first.
  ShortStr() {}  // NOLINT(modernize-use-equals-default)
  ShortStr(const char* text) { assign(std::string_view(text)); }  // NOLINT: literals read naturally
  ShortStr(std::string_view text) { assign(text); }               // NOLINT
  ShortStr(const std::string& text) { assign(text); }             // NOLINT
  // Only the text is copied: a copy of the whole buffer would move 255
  // bytes for every short string handed on.
  ShortStr(const ShortStr& other) : len_(other.len_) {
    std::memcpy(data_.data(), other.data_.data(), len_);
  }
  ShortStr& operator=(const ShortStr& other) {
    len_ = other.len_;
    std::memmove(data_.data(), other.data_.data(), len_);
    return *this;
  }
  static ShortStr ofChar(char c) { return ShortStr(std::string_view(&c, 1)); }
  static ShortStr repeated(char c, size_t count) {
    ShortStr s;
    s.len_ = static_cast<uint8_t>(std::min(count, kMaxLength));
    std::fill_n(s.data_.begin(), s.len_, c);
    return s;
  }

  size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  std::string_view view() const { return {data_.data(), len_}; }
  std::string str() const { return std::string(view()); }
  const char* data() const { return data_.data(); }

  // Character at a 1-based position; 0 outside 1..length.
  char at(size_t pos) const { return (pos >= 1 && pos <= len_) ? data_[pos - 1] : '\0'; }
  uint8_t byteAt(size_t pos) const { return static_cast<uint8_t>(at(pos)); }
  // Replaces the character at a 1-based position inside the text.
  void set(size_t pos, char c) {
    if (pos >= 1 && pos <= len_) data_[pos - 1] = c;
  }
  char last() const { return len_ ? data_[len_ - 1] : '\0'; }

  // Up to count characters from a 1-based position (empty past the end).
  ShortStr copy(size_t pos, size_t count) const {
    if (pos < 1 || pos > len_) return {};
    return ShortStr(view().substr(pos - 1, count));
  }
  // 1-based position of the first occurrence, 0 when absent.
  size_t pos(std::string_view needle) const {
    size_t at = view().find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
  }
  // Removes count characters from a 1-based position.
  void erase(size_t pos, size_t count) {
    if (pos < 1 || pos > len_) return;
    std::string s = str();
    s.erase(pos - 1, count);
    assign(s);
  }
  void setLength(size_t n) {
    n = std::min(n, kMaxLength);
    if (n > len_) std::fill(data_.begin() + len_, data_.begin() + n, ' ');
    len_ = static_cast<uint8_t>(n);
  }

  ShortStr& operator+=(std::string_view more) {
    size_t take = std::min(more.size(), kMaxLength - len_);
    std::copy_n(more.data(), take, data_.begin() + len_);
    len_ = static_cast<uint8_t>(len_ + take);
    return *this;
  }
  ShortStr& operator+=(const ShortStr& more) { return *this += more.view(); }
  ShortStr& operator+=(const std::string& more) { return *this += std::string_view(more); }
  ShortStr& operator+=(const char* more) { return *this += std::string_view(more); }
  // One character is stored, not copied through the C library.
  ShortStr& operator+=(char c) {
    if (len_ < kMaxLength) data_[len_++] = c;
    return *this;
  }

  friend ShortStr operator+(ShortStr a, const ShortStr& b) { return a += b; }
  friend ShortStr operator+(ShortStr a, const char* b) { return a += b; }
  friend ShortStr operator+(ShortStr a, char b) { return a += b; }
  friend ShortStr operator+(const char* a, const ShortStr& b) { return ShortStr(a) += b; }

  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortStr& a, const char* b) {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const ShortStr& a, const ShortStr& b) {
    return a.view().compare(b.view()) <=> 0;
  }

 private:
  void assign(std::string_view text) {
    len_ = static_cast<uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.data(), len_, data_.begin());
  }

  uint8_t len_ = 0;
  // Only the first len_ bytes are ever read; leaving the rest unset spares
  // every temporary a 255-byte fill.
  std::array<char, kMaxLength> data_;
};

}  // namespace lx
