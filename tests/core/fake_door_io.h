// A DoorIo for tests: it records every call in order, answers pollKey and
// readLine from a script, and owns the host records and the node number.
//
// log() shows the calls one per line:
//   start / close                 doorStart, doorClose
//   T(text)  L(text)              writeText, writeLine (writeListText and
//                                 writeListLine too; Call::listText tells them apart)
//   R(text)  RL(text)             writeRaw, writeRawLine
//   up(n) down(n) right(n) left(n) erase(n)   the DoorIo cursor operations
//   readLine(max)=answer          readLine and what it returned
// with ESC shown as "^[" so sequences read plainly. printed() is what the
// writes put out, line ends as "\n", codes and ESC as they are, cursor
// operations left out.
//
// When the script has no key left, pollKey answers 0; after
// emptyPollLimit() such answers in a row it throws ScriptExhausted, so a
// test whose code waits for a key that never comes fails instead of
// hanging. readLine with no scripted line throws at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/door_io.h"

namespace lx::test {

class FakeDoorIo : public DoorIo {
 public:
  enum class Op : uint8_t {
    DoorStart,
    DoorClose,
    WriteText,
    WriteLine,
    WriteRaw,
    WriteRawLine,
    CursorUp,
    CursorDown,
    CursorRight,
    CursorLeft,
    EraseLeft,
    ReadLine,
  };
  struct Call {
    Op op;
    std::string text;       // the text written, or the line readLine returned
    int count = 0;          // the cursor count, or readLine's maximum length
    bool listText = false;  // written with writeListText or writeListLine
  };
  struct ScriptExhausted {
    std::string what;
  };

  static constexpr size_t kDefaultEmptyPollLimit = 10000;

  // The script. Each key is one non-zero pollKey answer; noKeys(n) puts n
  // answers of 0 in between.
  void queueKeys(std::string_view keys) {
    for (char c : keys) polls_.push_back({static_cast<uint8_t>(c), ArrowKey::None});
  }
  void queueKey(uint8_t key, ArrowKey arrow = ArrowKey::None) { polls_.push_back({key, arrow}); }
  // A caller's cursor sequence as kit B reports it (key 27) unless told.
  void queueArrow(ArrowKey arrow, uint8_t key = 27) { polls_.push_back({key, arrow}); }
  void queueNoKeys(size_t count) {
    for (size_t i = 0; i < count; ++i) polls_.push_back({0, ArrowKey::None});
  }
  void queueLine(std::string_view line) { lines_.emplace_back(line); }
  size_t keysLeft() const { return polls_.size(); }
  size_t linesLeft() const { return lines_.size(); }
  void setEmptyPollLimit(size_t limit) { emptyPollLimit_ = limit; }
  size_t emptyPollLimit() const { return emptyPollLimit_; }
  size_t pollCount() const { return pollCount_; }

  // Called at each pollKey with the count of polls so far (this one
  // included), before it answers: what the world does while a key is waited for.
  std::function<void(size_t)> beforePoll;

  // The record of calls.
  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  size_t countOf(Op op) const {
    size_t n = 0;
    for (const Call& c : calls_) n += c.op == op;
    return n;
  }
  std::string log() const {
    std::string out;
    for (const Call& c : calls_) out += describe(c) + "\n";
    return out;
  }
  std::string printed() const {
    std::string out;
    for (const Call& c : calls_) {
      switch (c.op) {
        case Op::WriteText:
        case Op::WriteRaw:
          out += c.text;
          break;
        case Op::WriteLine:
        case Op::WriteRawLine:
          out += c.text + "\n";
          break;
        default:
          break;
      }
    }
    return out;
  }

  // Host values.
  records::NodeConfig config;
  records::DropRecord drop;
  void setNodeNumber(uint8_t node) { node_ = node; }

  // DoorIo.
  void doorStart() override { record(Op::DoorStart); }
  void doorClose() override { record(Op::DoorClose); }
  void writeText(const ShortStr& text) override { record(Op::WriteText, text.str()); }
  void writeLine(const ShortStr& text) override { record(Op::WriteLine, text.str()); }
  void writeRaw(const ShortStr& text) override { record(Op::WriteRaw, text.str()); }
  void writeRawLine(const ShortStr& text) override { record(Op::WriteRawLine, text.str()); }
  void writeListText(const ShortStr& text) override {
    record(Op::WriteText, text.str());
    calls_.back().listText = true;
  }
  void writeListLine(const ShortStr& text) override {
    record(Op::WriteLine, text.str());
    calls_.back().listText = true;
  }

  PolledKey pollKey() override {
    ++pollCount_;
    if (beforePoll) beforePoll(pollCount_);
    if (polls_.empty()) {
      if (++emptyPollsInRow_ >= emptyPollLimit_) {
        throw ScriptExhausted{"pollKey: no key left in the script"};
      }
      return {};
    }
    PolledKey next = polls_.front();
    polls_.pop_front();
    emptyPollsInRow_ = next.key == 0 ? emptyPollsInRow_ + 1 : 0;
    return next;
  }

  ShortStr readLine(uint8_t maxLength) override {
    if (lines_.empty()) throw ScriptExhausted{"readLine: no line left in the script"};
    ShortStr line(std::string_view(lines_.front()).substr(0, maxLength));
    lines_.pop_front();
    record(Op::ReadLine, line.str(), maxLength);
    return line;
  }

  void cursorUp(int16_t n) override { record(Op::CursorUp, {}, n); }
  void cursorDown(int16_t n) override { record(Op::CursorDown, {}, n); }
  void cursorRight(int16_t n) override { record(Op::CursorRight, {}, n); }
  void cursorLeft(int16_t n) override { record(Op::CursorLeft, {}, n); }
  void eraseLeft(uint8_t n) override { record(Op::EraseLeft, {}, n); }

  uint8_t nodeNumber() const override { return node_; }
  records::NodeConfig& nodeConfig() override { return config; }
  records::DropRecord& dropRecord() override { return drop; }

  // ESC as "^[", every other byte as it is.
  static std::string visible(std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == kEscape) {
        out += "^[";
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  static constexpr char kEscape = 27;

  void record(Op op, std::string text = {}, int count = 0) {
    calls_.push_back({op, std::move(text), count});
  }

  static std::string describe(const Call& c) {
    auto counted = [&](const char* name) { return name + ("(" + std::to_string(c.count) + ")"); };
    switch (c.op) {
      case Op::DoorStart:
        return "start";
      case Op::DoorClose:
        return "close";
      case Op::WriteText:
        return "T(" + visible(c.text) + ")";
      case Op::WriteLine:
        return "L(" + visible(c.text) + ")";
      case Op::WriteRaw:
        return "R(" + visible(c.text) + ")";
      case Op::WriteRawLine:
        return "RL(" + visible(c.text) + ")";
      case Op::CursorUp:
        return counted("up");
      case Op::CursorDown:
        return counted("down");
      case Op::CursorRight:
        return counted("right");
      case Op::CursorLeft:
        return counted("left");
      case Op::EraseLeft:
        return counted("erase");
      case Op::ReadLine:
        return counted("readLine") + "=" + visible(c.text);
    }
    return "?";
  }

  std::deque<PolledKey> polls_;
  std::deque<std::string> lines_;
  std::vector<Call> calls_;
  size_t emptyPollLimit_ = kDefaultEmptyPollLimit;
  size_t emptyPollsInRow_ = 0;
  size_t pollCount_ = 0;
  uint8_t node_ = 1;
};

}  // namespace lx::test
