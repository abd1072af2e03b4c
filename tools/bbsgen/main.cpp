// lx_bbsgen: builds a BBS tree (host records, conference files, file lists,
// door configuration) from a readable description, and shows the fields of
// record files. See README.md beside this file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bbsgen/build.h"
#include "tools/bbsgen/description.h"
#include "tools/bbsgen/dump.h"
#include "tools/bbsgen/expand.h"
#include "tools/bbsgen/tree.h"

namespace bbsgen {
namespace {

// Runs the command line: the first argument selects build, dump or fields, and the function behind
// it gets the remaining arguments and returns the exit code. A build reads the whole description,
// parses it, settles the date and time, computes the files and only then writes the tree. A dump
// loads one file, checks its size against the named kind and prints its fields. Requested output
// goes to standard output and error messages to standard error, so a dump can be piped.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// Kept apart from a failure so that scripts can tell a wrong call from a bad input file.
constexpr int kExitUsage = 2;

void writeUsage(std::ostream& out) {
  out << "usage: lx_bbsgen build --out DIR [--today YYYY-MM-DD] [--now HH:MM:SS] DESCRIPTION|-\n"
         "       lx_bbsgen dump [--json] [--any-size] KIND FILE\n"
         "       lx_bbsgen fields KIND\n"
         "       lx_bbsgen --help | --version\n"
         "KIND: "
      << kDumpKinds << "\n";
}

int usage() {
  writeUsage(std::cerr);
  return kExitUsage;
}

int help() {
  writeUsage(std::cout);
  std::cout << "\n"
               "build   writes a BBS tree (host records, conference files, file lists, the\n"
               "        door's configuration) below DIR from a description; DIR/C is drive C:\n"
               "        (LX_DRIVE_C=DIR/C). Dates count back from --today, times from --now.\n"
               "dump    shows the fields of a record file of KIND; a file whose size does\n"
               "        not fit KIND is refused unless --any-size (a broken file's fields).\n"
               "fields  lists the fields of KIND with their offsets and types.\n"
               "\n"
               "The description format: examples/sample_bbs.txt and the guide, "
            << LX_GUIDE_PATH << ".\n";
  return kExitOk;
}

// Returns the exit code so that callers can report and leave in one statement.
int fail(const std::string& message) {
  std::cerr << "lx_bbsgen: " << message << "\n";
  return kExitFailure;
}

// Binary mode keeps CR LF and other bytes as they are, which record files need. An empty file
// counts as read and gives empty bytes; false means it could not be opened.
bool readWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

int runBuild(const std::vector<std::string>& args) {
  std::string out, today, now, input;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--today" && i + 1 < args.size()) {
      today = args[++i];
    } else if (args[i] == "--now" && i + 1 < args.size()) {
      now = args[++i];
    } else if (input.empty()) {
      // The first argument not taken as an option is the description; a further one is a usage
      // error.
      input = args[i];
    } else {
      return usage();
    }
  }
  if (out.empty() || input.empty()) return usage();

  std::string text;
  // "-" reads the description from standard input; messages then show "-" as the file name.
  if (input == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    text = s.str();
  } else if (!readWhole(input, text)) {
    return fail(input + ": cannot read");
  }
  std::istringstream in(text);
  try {
    Description d = parseDescription(in);
    // The date and time tokens come from --today and --now, else the
    // description's "today" and "now", else the machine's clock.
    if (today.empty() && d.vars.count("today")) today = d.vars["today"];
    auto date = today.empty() ? std::optional(localToday()) : parseIsoDate(today);
    if (!date) return fail("today must read YYYY-MM-DD: " + today);
    if (now.empty()) now = d.vars.count("now") ? d.vars["now"] : localNow();
    // Checked after the source is chosen, so a value from the description must meet the same form
    // as one from the command line.
    if (!isTimeOfDay(now)) return fail("now must read HH:MM:SS: " + now);
    // The expander refers to d.vars and the builder to the expander, so all three must stay alive
    // until build returns. Parsing is complete by now, so a variable set near the end of the
    // description also works in earlier sections.
    Expander expander(*date, now, d.vars);
    Builder builder(expander);
    std::vector<OutputFile> files = builder.build(d);
    std::string error;
    if (!writeTree(out, files, error)) return fail(error);
  } catch (const ParseError& e) {
    return fail(input + ":" + std::to_string(e.line) + ": " + e.message);
  }
  return kExitOk;
}

int runDump(const std::vector<std::string>& args) {
  DumpFormat format = DumpFormat::Text;
  bool anySize = false;
  std::vector<std::string> rest;
  // Options may stand before, between or after KIND and FILE; what is left must be exactly those
  // two.
  for (const std::string& a : args) {
    if (a == "--json") {
      format = DumpFormat::Json;
    } else if (a == "--any-size") {
      anySize = true;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2) return usage();
  std::string bytes;
  if (!readWhole(rest[1], bytes)) return fail(rest[1] + ": cannot read");
  // An unknown kind gives no fault here and is caught by dumpFile below, which leads to the usage
  // text. With --any-size a short record is shown as if zero-filled, and a partial record at the
  // end of a list is left out.
  if (std::string fault = sizeFault(rest[0], bytes.size()); !fault.empty() && !anySize) {
    return fail(rest[1] + ": " + fault + " (--any-size shows it anyway)");
  }
  std::string out;
  if (!dumpFile(rest[0], bytes, format, out)) return usage();
  std::cout << out;
  return kExitOk;
}

int runFields(const std::vector<std::string>& args) {
  // Only kinds with a field table can be listed; a name recordKindNamed does not know gets the
  // usage text.
  if (args.size() != 1) return usage();
  const RecordKind* kind = recordKindNamed(args[0]);
  if (!kind) return usage();
  // Indexed by the numeric value of FieldType, so the order must follow that enum. The names are
  // those parseTypeName accepts in raw places.
  static const char* const kTypeNames[] = {"u8", "u16", "i32", "real", "char", "str"};
  for (const FieldInfo& f : kind->fields) {
    std::cout << f.name << (f.indexed() ? ".N" : "") << "  offset " << f.offset << "  "
              << kTypeNames[static_cast<int>(f.type)];
    // Joined directly to the type name, as in "str20".
    if (f.type == FieldType::Str) std::cout << f.capacity;
    if (f.indexed()) {
      // The last index is inclusive: firstIndex 1 with count 10 prints "N 1..10", followed by the
      // stride between entries.
      std::cout << "  N " << f.firstIndex << ".." << f.firstIndex + f.count - 1 << " every "
                << f.stride;
    }
    std::cout << "\n";
  }
  return kExitOk;
}

}  // namespace
}  // namespace bbsgen

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return bbsgen::usage();
  if (args[0] == "--help") return bbsgen::help();
  if (args[0] == "--version") {
    std::cout << "lx_bbsgen " << LX_VERSION << "\n";
    return bbsgen::kExitOk;
  }
  std::string command = args[0];
  // The command word is dropped so that each function sees only its own arguments.
  args.erase(args.begin());
  if (command == "build") return bbsgen::runBuild(args);
  if (command == "dump") return bbsgen::runDump(args);
  if (command == "fields") return bbsgen::runFields(args);
  return bbsgen::usage();
}
