// The host's display files (the time-up and forced-logoff notices, chat
// banners, event files): the variant for the caller's terminal mode and
// conference access group, sent through the output pipeline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/short_str.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/output.h"

namespace lx::velora {

namespace display_files {
// A name ending in this (any case) stands for a family of per-group files.
constexpr char kFamilySuffix[] = "ALL";
constexpr char kPreferredExtension[] = ".PCB";
}  // namespace display_files

// Which member of an "ALL" family wins when both exist: showFile prefers
// the group's own file, showFileRaw the family's common one.
enum class FamilyChoice : uint8_t { GroupFirst, AllFirst };

// The file to open for a display file name: the family member, then
// ".PCB" when that exists, else "." + the terminal mode, for a name
// without extension.
ShortStr displayFileName(const KitState& kit, const ShortStr& name, FamilyChoice choice);

// Whether the last component of a DOS path has an extension.
bool hasExtension(const ShortStr& path);

// One line of a display file in the pieces writeText gets: a new piece
// before every ESC, so that an ANSI sequence starts one, and after as many
// characters as a text holds.
std::vector<ShortStr> lineChunks(std::string_view line);

class DisplayFiles {
 public:
  DisplayFiles(KitState& kit, Output& output) : kit_(kit), output_(output) {}

  // With display codes and page pauses; false when no file could be opened
  // (nothing is shown then). The page pause is on afterwards.
  bool showFile(const ShortStr& name);
  // Line by line as raw text, without codes or pauses.
  bool showFileRaw(const ShortStr& name);

 private:
  // The files stop early while the sysop's "G" flag is set, and after the
  // caller answered "N" at the more prompt (which is then cleared).
  bool showing() const;
  bool stoppedByCaller();

  KitState& kit_;
  Output& output_;
};

}  // namespace lx::velora
