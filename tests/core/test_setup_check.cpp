// The file list layout --check holds a list's first lines against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/setup_check.h"

namespace lx {
namespace {

// A file line as the BBS writes one: the name from column 1, the size
// ending in column 21, two spaces, the date in columns 24 to 31, two
// spaces and the description.
std::string fileLine(const std::string& name, const std::string& size, const std::string& date) {
  constexpr size_t kNameAndSizeWidth = 21;
  std::string line = name;
  line.resize(kNameAndSizeWidth - size.size(), ' ');
  return line + size + "  " + date + "  about it";
}

struct LayoutCase {
  std::vector<std::string> lines;
  size_t faultyLine;  // 1-based; 0 when the lines fit
  const char* reason;
};

TEST(FileListLayout, FileLinesNeedTheSizeAndDateColumns) {
  constexpr size_t kExcerpt = 31;  // the report quotes the line up to its date
  const std::string good = fileLine("DOSUTIL.ZIP", "48213", "05-10-24");
  const std::string continuation = std::string(33, ' ') + "more about it";
  const std::string sizeEarly = fileLine("EARLY.ZIP", "4821", "05-10-24").erase(20, 1);
  std::string noGap = fileLine("GAP.ZIP", "10", "05-10-24");
  noGap[21] = 'x';
  const char* kDate = "the date MM-DD-YY must be in columns 24 to 31";
  const LayoutCase cases[] = {
      {{good, continuation, fileLine("A.ZIP", "1", "12-31-99")}, 0, ""},
      {{"", continuation, ""}, 0, ""},
      {{sizeEarly}, 1, "the size must end in column 21"},
      {{good, noGap}, 2, "columns 22 and 23 must be spaces"},
      {{fileLine("DATE.ZIP", "10", "05/10/24")}, 1, kDate},
      {{good, continuation, fileLine("SHORT.ZIP", "10", "05-10").substr(0, 28)}, 3, kDate},
  };
  for (const LayoutCase& c : cases) {
    const std::string fault = fileListLayoutFault(c.lines);
    if (c.faultyLine == 0) {
      EXPECT_EQ(fault, "") << c.lines[0];
      continue;
    }
    const std::string& line = c.lines[c.faultyLine - 1];
    const std::string expected =
        "line " + std::to_string(c.faultyLine) + " (" + line.substr(0, kExcerpt) + "): " + c.reason;
    EXPECT_EQ(fault.rfind(expected, 0), 0u) << fault;
  }
}

}  // namespace
}  // namespace lx
