# Writes a C++ source that holds every file of the page folder as bytes,
# with its path and content type, for findPageFile. Run at build time:
#   cmake -DPAGE_DIR=... -DOUTPUT=... -P embed_page.cmake
file(GLOB_RECURSE files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
set(types_html "text/html; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_woff2 "font/woff2")
set(types_txt "text/plain; charset=utf-8")
set(types_svg "image/svg+xml")
set(body "")
set(table "")
set(n 0)
foreach(f IN LISTS files)
  get_filename_component(ext ${f} LAST_EXT)
  string(SUBSTRING "${ext}" 1 -1 ext)
  if(NOT DEFINED types_${ext})
    continue()
  endif()
  file(READ ${PAGE_DIR}/${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const uint8_t kFile${n}[] = {${bytes}0};\n")
  string(APPEND table "    {\"/${f}\", \"${types_${ext}}\", kFile${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUTPUT}.new
"// Made by embed_page.cmake from the page folder; not to be edited.
#include \"tools/console/web/page_files.h\"

#include <iterator>

namespace lx::tools::console::web {

namespace {

${body}
const PageFile kFiles[] = {
${table}};

}  // namespace

const PageFile* findPageFile(std::string_view path) {
  if (path == \"/\") path = \"/index.html\";
  for (const PageFile& file : kFiles) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace lx::tools::console::web
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
