#!/usr/bin/env bash
# Starts the demo from an existing build tree (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/release}"
BIN="$BUILD/bin"
echo "Kelmaris is not yet runnable: its first parts are being built."
ls "$BIN" 2>/dev/null || true
