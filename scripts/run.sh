#!/usr/bin/env bash
# Installs what is missing, builds Kelmaris and runs it on its demo controller:
# the controller simulator is started from the demo definition file, kelmaris
# runs in the foreground, and the simulator stops when kelmaris ends.
#
# The program keeps its data (database, log, definition files) in
# build/release/demo-data unless KELMARIS_DATA_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

# Without a display there is nothing to show the window on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run.sh: start it inside a virtual one:  xvfb-run -a bash scripts/run.sh" >&2
  echo "run.sh: (or try the command-line demo: bash scripts/demo-probe.sh)" >&2
  exit 1
fi

bash scripts/install-deps.sh

BUILD=build/release
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$JOBS"

export KELMARIS_DATA_DIR="${KELMARIS_DATA_DIR:-$PWD/$BUILD/demo-data}"
source scripts/demo-sim.sh

echo "run.sh: the demo controller answers on 127.0.0.1:$PORT (relay: http://127.0.0.1:$RELAY_PORT, user demo:demo, device 2026-0042)"
echo "run.sh: starting kelmaris; its log is $KELMARIS_DATA_DIR/Log/log.txt"
status=0
"$BIN/kelmaris" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run.sh: kelmaris ended with exit code $status; see $KELMARIS_DATA_DIR/Log/log.txt" >&2
fi
exit "$status"
