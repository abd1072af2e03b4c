// The page's files (HTML, CSS, script, font), built into the program so that
// it serves them with nothing installed beside it and no outside network.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lx::tools::console::web {

struct PageFile {
  std::string_view path;  // as requested, e.g. "/console.js"
  std::string_view contentType;
  const uint8_t* bytes;
  size_t size;
};

// The file served at the path ("/" is the page itself), or null.
const PageFile* findPageFile(std::string_view path);

}  // namespace lx::tools::console::web
