#!/usr/bin/env bash
# Brings the program's translation sources up to date with the code: every
# text in tr() or QT_TRANSLATE_NOOP under app/ and utils/ gets an entry in
# each app/resources/translations/Kelmaris_<language>.ts; a new text comes in
# as unfinished, a text no longer in the code is dropped. Then translate the
# unfinished entries (Qt Linguist, or by hand: write the translation and
# remove type="unfinished").
#
# With a directory argument the .ts files there are updated instead (the
# check tst_translations runs this on a copy and fails while anything is new,
# gone or unfinished).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-app/resources/translations}"
LUPDATE="${LUPDATE:-lupdate}"
shopt -s nullglob
files=("$dir"/Kelmaris_*.ts)
if [ "${#files[@]}" -eq 0 ]; then
  echo "update-translations: no Kelmaris_*.ts in $dir" >&2
  exit 1
fi
exec "$LUPDATE" -silent -locations none -no-obsolete -source-language cs_CZ app utils -ts "${files[@]}"
