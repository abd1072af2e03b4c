#!/usr/bin/env bash
# Builds the door and runs lx_velora in local mode on the bundled sample BBS,
# on this terminal as the sysop's screen and keyboard.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target lx_velora lx_corvane lx_bbsgen
demo=build/demo-bbs
rm -rf "$demo"
build/lx_bbsgen build --out "$demo" examples/sample_bbs.txt
cd "$demo/C/DOOR"
LX_DRIVE_C="$PWD/../" VELORA='C:\BBS' SYSTEM='C:\BBS' exec ../../../lx_velora 1 "$@"
