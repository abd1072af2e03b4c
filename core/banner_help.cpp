/*
 * Draws the banner, the help pages and the key prompt as rows of pieces, which compose turns into
 * one text with the colours currently set. showHelp hands each page's row writer to showPage,
 * which puts a banner above and below the rows and then waits in pressAKey. Nothing is kept
 * between calls: colours, banner text, cursor and output are all reached through the Lister.
 */
#include "core/banner_help.h"

#include <initializer_list>

#include "core/coloured_text.h"
#include "core/text.h"

namespace lx {

namespace {

constexpr uint8_t kBannerTextWidth = 72;
// The columns of "[-Press a key-]": two brackets, two dashes and 11 characters of text. It must
// follow that text, as the cursor moves in pressAKey depend on it.
constexpr int16_t kPressAKeyWidth = 15;
constexpr size_t kPressAKeyBlanks = 80;
constexpr const char* kClearScreen = "@CLS@";

// A Colour piece adds nothing while colours are off, but the @X07 codes inside the literals are
// sent either way.
void writePage1Rows(Lister& lister) {
  auto row = [&](std::initializer_list<Piece> pieces) {
    lister.io.writeLine(compose(lister.state.colours, pieces));
  };
  row({"@X07 ", Colour::Brackets, "[", Colour::Highlight, "Functions on the commandline",
       Colour::Brackets, "]@X07 "});
  row({Colour::Words, "     0       private sysop directory"});
  row({" ", Colour::Brackets, "[", Colour::Highlight, "Prompt functions in LX-DOOR",
       Colour::Brackets, "]@X07"});
  row({Colour::Words, "     M       Change scanmode "});
  row({Colour::Words, "     UP/DN   Jump backwards/upwards"});
  row({Colour::Words, "LEFT/RIGHT   Previous/Next conference"});
  row({Colour::Words, "     1..9    Join conference"});
  row({Colour::Words, "     T/F     Tag/Flag files        "});
  row({Colour::Words, "     Q/ESC/N Quit             "});
  row({Colour::Words, "     S       Nonstop filescan, Other key = Quit nonstop-mode  "});
  row({Colour::Words, "     X       Toggle ANSI/ASCII"});
  row({Colour::Words, "     Other   Continue scanning"});
  row({" ", Colour::Brackets, "[", Colour::Highlight, "Functions while tagging", Colour::Brackets,
       "]@X07"});
  row({Colour::Words, "     UP/DN   Up/Down one item"});
  row({Colour::Words, "     SPACE   Tag/Untag file for download "});
  row({Colour::Words, "     ENTER   Quit tagging                                 More info -> "});
}

// This page has 16 rows, as the first one has. With two banners of three rows that makes 22, so
// the key prompt comes on row 23; more rows would push it further down.
void writePage2Rows(Lister& lister) {
  auto row = [&](std::initializer_list<Piece> pieces) {
    lister.io.writeLine(compose(lister.state.colours, pieces));
  };
  row({" ", Colour::Brackets, "[", Colour::Highlight, "File scanmodes", Colour::Brackets, "]@X07"});
  row({" This reverse file lister has several options to scan the filelists. "});
  row({" By using the scanmode-key 'M' you can select three different types"});
  row({" of scanning: (Current scanmode is shown in statusbar)"});
  row({" 1. Screen by screen    when the maximum screenlength is reached "});
  row({"                        the prompt/statusbar will appear."});
  row({" 2. File_id by File_id  All file_id's whil be shows complete."});
  row({"                        A prompt will appear a file_id does not fit    "});
  row({"                        anymore."});
  row({" 3. Line by line        After every line the prompt will appear.       "});
  row({" Tagging while using option 1 and 2 uses the actual screen for tagging."});
  row({" Tagging with option 3 or after nonstop scanning uses a different"});
  row({" Tagline. In this case you can tag the last 50 files shown. "});
  row({" "});
  row({" There is allways the ordinary flagging option (F) where you can type"});
  row({" Either a filename or a filename with wildcards."});
}

void showPage(Lister& lister, void (*writeRows)(Lister&)) {
  lister.io.writeText(kClearScreen);
  writeBanner(lister);
  writeRows(lister);
  writeBanner(lister);
  pressAKey(lister);
}

}  // namespace

void writeBanner(Lister& lister) {
  const Colours& c = lister.state.colours;
  // The title is a named value because a Piece holds only a view of its text, which has to live
  // until compose has copied it.
  const ShortStr title = ShortStr(".--[ @X07") + lister.host.bannerTitle + " LX 3.8 ";
  lister.io.writeLine(compose(c, {Colour::BannerFrame, title, Colour::BannerFrame,
                                  "]-------------------------------------[ @X07Marlow/Tangle ",
                                  Colour::BannerFrame, "]--."}));
  // The padding keeps the right edge of the frame in place for a short text: 2 columns before it,
  // 72 of text and 3 after it make 77.
  lister.io.writeLine(compose(c, {Colour::BannerFrame, "| ", Colour::BannerText,
                                  padCoded(lister.state.bannerText, kBannerTextWidth, Pad::Yes),
                                  Colour::BannerFrame, "  |"}));
  lister.io.writeLine(
      compose(c, {Colour::BannerFrame, "`------------------------------------------------",
                  "---------------------------'  "}));
}

void showHelp(Lister& lister) {
  showPage(lister, writePage1Rows);
  showPage(lister, writePage2Rows);
  // Unlike the clear in showPage this one is sent with writeLine, so a line end follows it.
  lister.io.writeLine(kClearScreen);
}

void pressAKey(Lister& lister) {
  lister.io.writeText(compose(lister.state.colours,
                              {Colour::Brackets, "[", Colour::Dashes, "-", Colour::Words,
                               "Press a key", Colour::Dashes, "-", Colour::Brackets, "]@X07"}));
  // The key itself is dropped; the call only holds the screen until the caller has read it.
  lister.readKey();
  // Goes back to the opening bracket first, so that the blanks overwrite the prompt instead of
  // following it.
  lister.cursor.left(kPressAKeyWidth);
  lister.io.writeRaw(ShortStr::repeated(' ', kPressAKeyBlanks));
  lister.cursor.left(kPressAKeyWidth);
  lister.io.writeRawLine(ShortStr());
}

}  // namespace lx
