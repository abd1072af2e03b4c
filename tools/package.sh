#!/usr/bin/env bash
# Builds the Debian package (a Release build installed below /usr) and tries
# it: unpacked with dpkg-deb -x, its lx_velora --version and the guide's
# commands (a local-mode visit included) run from the unpacked copy; with
# --install, also installed with apt and run from /usr/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DLX_WERROR=ON \
  -DLX_BUILD_TESTS=OFF -DLX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/lx-door_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/lx-door_*.deb)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
"$unpacked/usr/bin/lx_velora" --version
LX_BUILD_DIR="$unpacked/usr/bin" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e/test_guide.py
if [[ "${1:-}" == --install ]]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$package"
  /usr/bin/lx_velora --version
  /usr/bin/lx_corvane --version
fi
echo "package: $package"
