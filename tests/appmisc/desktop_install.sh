#!/usr/bin/env bash
# The launcher entry is valid and `cmake --install` puts the program, its
# libraries, its shipped data, the entry and the icons where a desktop looks.
# Usage: desktop_install.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
desktop-file-validate "$src/data/desktop/kelmaris.desktop"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kelmaris \
         share/applications/kelmaris.desktop \
         share/icons/hicolor/scalable/apps/kelmaris.svg \
         share/icons/hicolor/48x48/apps/kelmaris.png \
         share/icons/hicolor/256x256/apps/kelmaris.png \
         share/kelmaris/Data/KELMARIS_DBM_CS.xml \
         share/kelmaris/Data/Kelmaris.db3 \
         share/kelmaris/DefFiles/1F40/02050703.def \
         share/kelmaris/translations/Kelmaris_en.qm \
         share/kelmaris/translations/Kelmaris_de.qm; do
  [ -s "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/kelmaris.desktop"
# The icons are of the size their directory says.
for size in 48 256; do
  dims="$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/kelmaris.png" | tr -s ' ')"
  expected=" 0 0 0 $size 0 0 0 $size"
  [ "$size" -eq 256 ] && expected=" 0 0 1 0 0 0 1 0"
  [ "$dims" = "$expected" ] || { echo "icon ${size}: header says$dims" >&2; exit 1; }
done
# The installed program finds its own libraries.
if ldd "$prefix/bin/kelmaris" | grep -E "(TalvexQtUtils|log4qt).*not found"; then
  echo "the installed program misses its libraries" >&2
  exit 1
fi
echo "desktop_install: ok"
