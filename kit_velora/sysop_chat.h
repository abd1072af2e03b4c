// The sysop's chat with the caller, started from a sysop key at any key
// wait: a line chat (both sides type into one scrolling line, each in its
// own colour, with word wrap and text replacements) and a split chat (the
// sysop's and the caller's text in two windows). The call stays supervised
// while the chat waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/short_str.h"
#include "kit_velora/key_input.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/output.h"
#include "records/node_status_record.h"

namespace lx::velora {

namespace sysop_chat {
// The node status the BBS's who-is-online list shows during a chat.
constexpr uint8_t kChatNodeStatus = records::node_status::kStatusInChat;
// Languages with chat display files; any other number reads as the first.
constexpr uint8_t kFirstLanguage = 1;
constexpr uint8_t kLastChatLanguage = 5;
constexpr uint8_t kStyleStart = 1;   // "CHATSTAR"
constexpr uint8_t kStyleStart1 = 2;  // "CHATSTA1"
// The replacement table: at most this many lines of "WORDWRAP.CFG", each
// cut or filled to the entry width.
constexpr size_t kMaxReplacements = 25;
constexpr uint8_t kReplacementWidth = 45;
// Line chat wraps a word that would go past this column.
constexpr size_t kLineChatLastColumn = 78;
// Split chat: text starts at this column; a line holds at most this many.
constexpr int kSplitFirstColumn = 2;
constexpr int kSplitLastColumn = 78;
constexpr size_t kSplitLineCapacity = 80;
constexpr uint8_t kSplitBlankWidth = 77;
constexpr uint8_t kSplitNameWidth = 13;
constexpr int kSplitNameColumn = 60;
}  // namespace sysop_chat

// What a chat needs of the kit: the records, the output pipeline, the key
// reads with their supervision, the local screen and the display files.
struct ChatContext {
  KitState& kit;
  Output& output;
  KeyInput& input;
  LocalScreen& local;
  KitServices& services;
};

// One entry of the replacement table: when the chat line ends with the
// trigger (any case), the trigger is replaced by the replacement.
struct ChatReplacement {
  ShortStr trigger;
  ShortStr replacement;
};

// An entry from one line of the file: word 1 the trigger, word 2 the
// replacement, "_" standing for a space in both.
ChatReplacement replacementOf(const ShortStr& line);
// The table from "WORDWRAP.CFG" in the system directory: empty when the
// file cannot be opened. Blank lines count among the lines read but give no
// entry: their first word would be a space, and every typed space would be
// replaced.
std::vector<ChatReplacement> readReplacements(const KitState& kit);

// Runs until the sysop ends it with ESC or F1; style 1 or 2 picks the
// opening display file.
void lineChat(ChatContext& chat, uint8_t style);
void splitChat(ChatContext& chat);

}  // namespace lx::velora
