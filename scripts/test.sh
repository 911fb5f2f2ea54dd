#!/usr/bin/env bash
# Installs what is missing, builds Kelmaris twice and runs every test:
#  1. the normal build (gcc), all tests;
#  2. the sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer),
#     all tests again plus the fuzz targets for a short, fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS="${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
# A test whose watchdog runs out on a machine loaded by the parallel run gets
# one more try on its own; a test that fails twice fails the run. Every
# failure is printed either way.
RETRY=(--repeat until-pass:2)

echo "== normal build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$JOBS"
(cd build/release && ctest --output-on-failure "${RETRY[@]}" -j"$JOBS")

echo "== sanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DKELMARIS_SANITIZE=ON -DKELMARIS_FUZZ=ON -DKELMARIS_BUILD_BENCH=OFF
cmake --build build/sanitize -j"$JOBS"
(cd build/sanitize && ctest --output-on-failure "${RETRY[@]}" -j"$JOBS")
