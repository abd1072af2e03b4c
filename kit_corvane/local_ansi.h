// The local ANSI interpreter of the raw output path: the sysop's screen
// follows the cursor moves, clears and colours that the caller's terminal
// gets. The interpreter reads the bytes; an AnsiTarget carries out what they
// ask for, so the reading can be tested apart from the screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lx::corvane {

// The console as the interpreter needs it. Rows and columns are those of
// the output window, from 1.
class AnsiTarget {
 public:
  virtual ~AnsiTarget() = default;
  // One byte at the cursor with the current attribute; CR, LF, backspace
  // and bell act, and the window scrolls at its bottom.
  virtual void put(uint8_t c) = 0;
  // Clears the output window and puts the kit's cursor at its top left.
  virtual void clearWindow() = 0;
  virtual void clearToEndOfLine() = 0;
  virtual int column() = 0;
  virtual int row() = 0;
  virtual void moveTo(int column, int row) = 0;
  virtual int windowRows() = 0;
  virtual uint8_t attribute() = 0;
  virtual void setAttribute(uint8_t attribute) = 0;
  // A monochrome local screen ignores colour sequences.
  virtual bool monochrome() = 0;
};

// The numbers of a parameter text ("1;5" gives 1 and 5, ";5" gives 0 and 5,
// "" gives none): each number is the digits up to the next other character,
// which goes with it.
std::vector<int> ansiParameters(std::string_view text);
// One parameter of "m" applied to a text attribute; values it does not know
// leave the attribute as it is.
uint8_t applyGraphicRendition(uint8_t attribute, int parameter);

class AnsiInterpreter {
 public:
  static constexpr size_t kMaxParameterText = 10;
  static constexpr int kMaxRow = 25;
  static constexpr int kMaxColumn = 80;

  enum class State : uint8_t { Ground, Escape, Parameters };

  // ansiLocalPut: one byte through the interpreter.
  void put(uint8_t c, AnsiTarget& target);

  State state() const { return state_; }
  const std::string& parameterText() const { return parameters_; }

 private:
  void command(uint8_t final, AnsiTarget& target);
  void moveBy(int columns, int rows, AnsiTarget& target);
  void position(const std::vector<int>& p, AnsiTarget& target);
  void colours(const std::vector<int>& p, AnsiTarget& target);
  static int lastRow(AnsiTarget& target);

  State state_ = State::Ground;
  std::string parameters_;
  int savedColumn_ = 1;
  int savedRow_ = 1;
};

}  // namespace lx::corvane
