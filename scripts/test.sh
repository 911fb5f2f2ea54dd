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
# Every test runs once: a test that fails once fails the run.

echo "== normal build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$JOBS"
(cd build/release && ctest --output-on-failure -j"$JOBS")

echo "== sanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DKELMARIS_SANITIZE=ON -DKELMARIS_FUZZ=ON -DKELMARIS_BUILD_BENCH=OFF
cmake --build build/sanitize -j"$JOBS"
(cd build/sanitize && ctest --output-on-failure -j"$JOBS")
