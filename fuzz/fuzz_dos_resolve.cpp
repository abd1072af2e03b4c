// DOS paths from configuration files and host records, resolved against a
// small drive tree. Properties: a path with a drive letter (or none) never
// leaves its drive's directory, ".." included; an unmapped drive is error
// 3; a resolved path is absolute and holds no "." or ".." component.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

namespace {

using lx::fuzz::mustHold;
namespace dos = lx::pc::dos;
namespace fs = std::filesystem;

struct Tree {
  std::string top;
  std::string c, d, e;  // E: is a drive inside C:, and holds the current directory
  dos::DriveMap drives;
};

Tree* tree = nullptr;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.c_str(), "w");
  if (f) std::fclose(f);
}

Tree* buildTree() {
  std::string pattern = lx::test_support::tempPattern("lx-fuzz-dos");
  const char* top = ::mkdtemp(pattern.data());
  if (!top) std::abort();
  auto* t = new Tree;
  fs::path root(top);
  t->top = top;
  t->c = (root / "c").string();
  t->d = (root / "d").string();
  t->e = (root / "c" / "BBS").string();
  touch(root / "c" / "BBS" / "CONFIG.1");
  touch(root / "c" / "BBS" / "Conf1" / "dir1.txt");
  touch(root / "c" / "Files" / "DIR2.TXT");
  fs::create_directories(root / "d" / "Empty");
  touch(root / "outside.txt");
  t->drives.mapDrive('C', t->c);
  t->drives.mapDrive('d', t->d);
  t->drives.mapDrive('E', t->e);
  t->drives.setCurrentDirectory((root / "c" / "BBS" / "Conf1").string());
  return t;
}

bool within(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

bool hasDotComponent(const std::string& path) {
  for (size_t at = 0; at < path.size();) {
    size_t next = path.find('/', at + 1);
    std::string_view part = std::string_view(path).substr(at + 1, next - at - 1);
    if (part == "." || part == "..") return true;
    if (next == std::string::npos) break;
    at = next;
  }
  return false;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The directory a path must stay in, or empty when it is a host path.
std::string confinement(const std::string& dosPath, bool& unmapped) {
  unmapped = false;
  if (dosPath[0] == '/') return {};
  bool drive =
      dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'));
  if (!drive) return tree->e;
  switch (upper(dosPath[0])) {
    case 'C':
      return tree->c;
    case 'D':
      return tree->d;
    case 'E':
      return tree->e;
    default:
      unmapped = true;
      return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tree = buildTree();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(tree->top, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dosPath(lx::fuzz::asText(data, size));
  std::string hostPath;
  int rc = tree->drives.resolve(dosPath, hostPath);
  if (dosPath.empty()) {
    mustHold(rc == dos::kErrPathNotFound);
    return 0;
  }
  bool unmapped = false;
  std::string dir = confinement(dosPath, unmapped);
  if (unmapped) mustHold(rc == dos::kErrPathNotFound);
  if (rc != dos::kOk) return 0;
  mustHold(!hostPath.empty() && hostPath[0] == '/');
  mustHold(!hasDotComponent(hostPath));
  if (!dir.empty()) mustHold(within(hostPath, dir));
  return 0;
}
