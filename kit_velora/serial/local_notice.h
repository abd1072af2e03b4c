// The short reports the kit writes on the sysop's screen only: a banner
// line, a rule and bulleted lines (start-up failures, a missing driver, the
// close report).
#pragma once
#include <cstddef>

#include "core/short_str.h"

namespace lx::velora {

constexpr char kNoticeBullet = '\xFE';    // CP437 small square
constexpr char kNoticeRuleChar = '\xC4';  // CP437 horizontal line
constexpr size_t kNoticeRuleWidth = 76;
// The kit's own name and version, heading its start-up and close reports.
constexpr char kKitBanner[] = "Velora UART doorkit Version 1.2";

// The BIOS's 80-column colour text mode; setting it clears the screen.
void setColourTextMode();
// The banner line followed by the rule.
void writeNoticeHeader(const ShortStr& banner);
// "■ " + message on a line of its own.
void writeNoticeLine(const ShortStr& message);

}  // namespace lx::velora
