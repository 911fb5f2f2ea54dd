#!/usr/bin/env bash
# Installs what is missing, builds Kelmaris and starts it on its demo controller
# (the controller simulator, started from the demo definition file).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS="${JOBS:-$(nproc)}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$JOBS"

exec bash scripts/demo.sh build/release
