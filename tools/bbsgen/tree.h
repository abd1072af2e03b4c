// Where DOS paths of the description land under the output directory:
// "C:\BBS\CONFIG.1" becomes <out>/C/BBS/CONFIG.1, the layout that
// LX_DRIVE_C=<out>/C maps back.
#pragma once
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/bbsgen/build.h"

namespace bbsgen {

namespace fs = std::filesystem;

// The host path of a DOS path under the output directory; nullopt for a
// path without a drive letter or one that climbs out of its drive.
inline std::optional<fs::path> hostPathOf(const fs::path& out, const std::string& dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    return std::nullopt;
  }
  fs::path result =
      out / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0]))));
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") return false;
    if (!part.empty() && part != ".") result /= part;
    part.clear();
    return true;
  };
  for (size_t i = 2; i < dosPath.size(); ++i) {
    char c = dosPath[i];
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  if (!flush()) return std::nullopt;
  return result;
}

// Writes every file; a message in `error` and false on the first failure.
inline bool writeTree(const fs::path& out, const std::vector<OutputFile>& files,
                      std::string& error) {
  for (const OutputFile& f : files) {
    auto host = hostPathOf(out, f.dosPath);
    if (!host) {
      error = "not a DOS path with a drive inside the tree: " + f.dosPath;
      return false;
    }
    std::error_code ec;
    fs::create_directories(f.isDirectory ? *host : host->parent_path(), ec);
    if (ec) {
      error = host->string() + ": " + ec.message();
      return false;
    }
    if (f.isDirectory) continue;
    std::ofstream file(*host, std::ios::binary | std::ios::trunc);
    file.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    if (!file) {
      error = host->string() + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace bbsgen
