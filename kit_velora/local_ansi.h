// The local ANSI interpreter: shows on the sysop's screen what the caller's
// terminal makes of the same bytes (cursor moves, clears, colours). Parsing
// is kept apart from the screen, which a LocalScreenOps does.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx::velora {

// The local text window as the interpreter needs it. Rows and columns are
// those of the window, from 1.
class LocalScreenOps {
 public:
  virtual ~LocalScreenOps() = default;
  virtual int whereX() = 0;
  virtual int whereY() = 0;
  virtual void gotoXY(int column, int row) = 0;
  virtual int windowRows() = 0;
  virtual void setAttribute(uint8_t attribute) = 0;
  // At the cursor, which moves on (CR and LF act, with scrolling).
  virtual void writeChar(char c) = 0;
  // writeChar for each in turn; a screen may write them in one go.
  virtual void writeChars(std::string_view text) {
    for (char c : text) writeChar(c);
  }
  // setAttribute and then writeChars; a screen may do both in one go.
  virtual void writeCharsIn(std::string_view text, uint8_t attribute) {
    setAttribute(attribute);
    writeChars(text);
  }
  // writeCharsIn for a text with no byte at or below CR, so no control;
  // a screen may leave out looking for them.
  virtual void writePlainIn(std::string_view text, uint8_t attribute) {
    writeCharsIn(text, attribute);
  }
  // At the cursor, which stays.
  virtual void putCharInPlace(char c) = 0;
  virtual void clearToEndOfLine() = 0;
  // The form feed: the local screen's clear.
  virtual void clearScreen() = 0;

  // Limits from the host records.
  virtual int screenLines() = 0;  // height of the local screen
  virtual int callerLines() = 0;  // the caller's lines per page
};

// What a colour sequence ("ESC [ params m") does to the colours, whatever
// they were before: a 0 (or no parameter at all) resets them, and the
// parameters after the last reset set theirs. Any parameter but a reset
// also marks the rendition for the next character shown.
struct RenditionChange {
  static constexpr uint8_t kKeep = 0xFF;  // a colour the sequence leaves
  bool reset = false;
  uint8_t foreground = kKeep;
  uint8_t background = kKeep;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool changed = false;
};

// The colour sequences seen lately and what each does: the text after
// "ESC [" up to and including the final "m", which the lines of a listing
// repeat. Only sequences putChar would act on as they are (digits and ";"
// in numbers of at most two digits, within the length limit) are kept, so
// a text that starts with one of them holds exactly that sequence.
class RenditionMemo {
 public:
  static constexpr size_t kEntries = 8;
  static constexpr size_t kMaxText = 16;

  // A text's first kMaxText bytes (zeros past its end) as words, so that a
  // look at an entry is a few compares.
  static constexpr size_t kWords = kMaxText / sizeof(uint64_t);
  using Words = std::array<uint64_t, kWords>;

  struct Entry {
    Words text{};        // the text's bytes and zeros after them
    Words mask{};        // all ones over the text's bytes
    uint8_t length = 0;  // 0: empty
    RenditionChange change;
  };

  // The entry whose text text starts with, or null. place is the
  // sequence's place in its line: the lines of a listing use the same
  // sequences in the same order, so the search starts with the entry found
  // at that place the last time.
  static constexpr size_t kPlaces = 16;  // places after the last share one
  const Entry* find(std::string_view text, size_t place = 0);
  // Kept in place of the oldest; a text longer than kMaxText is not kept.
  // The caller gives only whole sequences it has just acted on.
  void remember(std::string_view text, const RenditionChange& change);

 private:
  static Words wordsOf(std::string_view text);

  std::array<Entry, kEntries> entries_{};
  std::array<uint8_t, kPlaces> foundAt_{};
  size_t nextFree_ = 0;
};

class LocalAnsi {
 public:
  static constexpr size_t kMaxEscapeLength = 50;
  static constexpr int kColumns = 80;

  // Empty escape buffer, nothing saved, colour 7 on 0, no bold, blink or reverse.
  void reset();
  void putChar(char c, LocalScreenOps& screen);
  // putChar for each in turn; runs of plain characters go to the screen in
  // one write, in the attribute putChar would give each of them.
  void putChars(std::string_view text, LocalScreenOps& screen);
  // The output's line end: putChar(CR) and then CR LF written as they are
  // (writeChars), in one write when no sequence is open.
  void lineEnd(LocalScreenOps& screen);

  uint8_t foreground() const { return foreground_; }
  uint8_t background() const { return background_; }
  // The attribute byte the next character is shown in.
  uint8_t attribute() const;

 private:
  // Up to two digits each, ";" between; an empty one reads 0.
  struct Parameters {
    static constexpr size_t kMax = 25;  // those after are read but not kept
    std::array<uint8_t, kMax> values{};
    size_t count = 0;
    bool bare = false;  // no parameter text at all
    void add(int value) {
      if (count < kMax) values[count++] = static_cast<uint8_t>(value);
    }
    std::optional<int> at(size_t i) const {
      return i < count ? std::optional<int>(values[i]) : std::nullopt;
    }
  };
  // The parameter text between "ESC [" and the final letter, into p; false
  // when a number has too many digits.
  static bool parse(std::string_view body, Parameters& p);

  void continueSequence(char c, LocalScreenOps& screen);
  size_t actOnWholeSequence(std::string_view text, LocalScreenOps& screen);
  void act(char final, LocalScreenOps& screen);
  void perform(char final, const Parameters& p, LocalScreenOps& screen);
  static RenditionChange renditionChange(const Parameters& p);
  void setGraphicRendition(const Parameters& p);
  void applyRenditionChange(const RenditionChange& change);
  size_t actOnRememberedSequence(std::string_view text);
  void resetColours();
  void applyRendition();
  uint8_t lineAttribute() const;
  void showPending(char c, LocalScreenOps& screen);
  void show(char c, LocalScreenOps& screen);
  void showRun(std::string_view run, LocalScreenOps& screen);
  void clearRows(int first, int last, LocalScreenOps& screen);

  std::string escape_;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool attributeChanged_ = false;
  std::optional<std::pair<int, int>> saved_;  // column, row
  RenditionMemo renditions_;
  size_t sequencesInLine_ = 0;  // since the output's last line end
};

}  // namespace lx::velora
