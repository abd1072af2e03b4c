#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: warnings are errors) over the C++ files that
# the last LX_TIDY_COMMITS commits (default 10) of HEAD changed: each changed
# .cpp file, and the .cpp beside each changed header. Only files the build
# compiles are checked (fuzz targets are not in its compile database).
#   tools/check_tidy.sh [BUILD_DIR]    (default: build; configured with CMake)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
commits="${LX_TIDY_COMMITS:-10}"
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "tidy: $database is missing: configure the build first (cmake -S . -B $build)" >&2
  exit 1
fi
# The first commit of the range, or the whole history when it is shorter.
if base="$(git rev-parse -q --verify "HEAD~$commits")"; then
  changed="$(git diff --name-only "$base" HEAD)"
else
  changed="$(git ls-files)"
fi
mapfile -t files < <(
  for f in $changed; do
    case "$f" in
      *.cpp) echo "$f" ;;
      *.h) echo "${f%.h}.cpp" ;;
    esac
  done | sort -u | while read -r f; do
    [ -f "$f" ] && grep -q "\"file\": \"$PWD/$f\"" "$database" && echo "$f"
  done)
if ((${#files[@]} == 0)); then
  echo "tidy: the last $commits commits changed no C++ file the build compiles"
  exit 0
fi
# The database holds GCC's flags; clang-tidy (clang) would stop at the ones
# only GCC knows: an unknown warning option is let pass, and the code
# generation option clang has not is left out of a copy of the database.
tidy_db="$(mktemp -d)"
trap 'rm -rf "$tidy_db"' EXIT
sed 's/ -mstringop-strategy=[a-z_]*//g' "$database" >"$tidy_db/compile_commands.json"
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$tidy_db" --quiet --extra-arg=-Wno-unknown-warning-option
echo "tidy: ${#files[@]} files changed in the last $commits commits pass clang-tidy"
