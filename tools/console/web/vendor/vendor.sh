#!/usr/bin/env bash
# Brings the page's font into tools/console/web/page/fonts/ from npm, at the
# version package-lock.json pins. The result is committed, so building and
# serving the page needs no network; run this only to change the version.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fonts="$here/../page/fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund)
package="$work/node_modules/@fontsource/dejavu-mono"
mkdir -p "$fonts"
cp "$package/files/dejavu-mono-latin-400-normal.woff2" "$fonts/dejavu-sans-mono.woff2"
cp "$package/LICENSE" "$fonts/LICENSE.txt"
echo "vendored @fontsource/dejavu-mono $(node -p "require('$package/package.json').version") into $fonts"
