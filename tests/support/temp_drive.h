// Drive C: of a test on a fresh temporary directory: the folder "c" below a
// directory of its own, which goes, with all below it, with the drive.
// Relative paths name files below C:\, with "/" between directories.
// Free of the test framework, so that the fuzz targets can use it too.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/dos/dos.h"

namespace lx::test_support {

// The bytes of a fixed-size record, as a host program writes it to a file.
template <class Record>
std::string bytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes()), Record::kSize);
}

// A mkdtemp pattern for a directory named after `name` in the temporary
// folder: $TMPDIR when it is set, else /tmp.
inline std::string tempPattern(std::string_view name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
  return folder + "/" + std::string(name) + "_XXXXXX";
}

class TempDrive {
 public:
  // `pattern` is a mkdtemp pattern (tempPattern("lx_name")); `directories`
  // are made below C:\ at once.
  explicit TempDrive(std::string pattern, std::initializer_list<const char*> directories = {}) {
    const char* top = ::mkdtemp(pattern.data());
    if (!top) std::abort();  // nothing a test could do would be sound without it
    root_ = std::filesystem::path(top) / "c";
    std::filesystem::create_directories(root_);
    for (const char* directory : directories) {
      std::filesystem::create_directories(root_ / directory);
    }
  }
  ~TempDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root_.parent_path(), ignored);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // The host directory that stands for C:\.
  const std::filesystem::path& root() const { return root_; }

  // Writes the file, making its directories; false when it could not.
  bool writeFile(const std::string& relative, std::string_view bytes) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream out(root_ / relative, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  // The file's bytes; empty when there is no such file.
  std::string readFile(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(root_ / relative);
  }
  void remove(const std::string& relative) const { std::filesystem::remove(root_ / relative); }

  // The file's path as the program names it: "C:\" and "\" between directories.
  static std::string dosPath(const std::string& relative) {
    std::string path = "C:\\" + relative;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  // Maps drive C of the current machine here, with `currentDirectory` (a
  // relative path; empty for C:\ itself) as the current directory.
  void mapAsDriveC(const std::string& currentDirectory = "") const {
    pc::dos::DosState& dos = pc::dos::dosState();
    dos.drives.mapDrive('C', root_.string());
    dos.drives.setCurrentDirectory(
        (currentDirectory.empty() ? root_ : root_ / currentDirectory).string());
  }

 private:
  std::filesystem::path root_;
};

}  // namespace lx::test_support
