#!/usr/bin/env bash
# Installs what is missing, builds Kelmaris and runs it on its demo controller:
# the controller simulator is started from the demo definition file, the demo
# controller is entered into the program's register (service level, password
# remembered) with auto-connect on, kelmaris runs in the foreground and opens
# connected to it, and the simulator stops when kelmaris ends.
#
# The program keeps its data (database, log, definition files) in
# build/release/demo-data unless KELMARIS_DATA_DIR says otherwise, and its
# settings in build/release/demo-config (XDG_CONFIG_HOME), so the user's own
# Kelmaris data and settings are not touched.
set -euo pipefail
SELF="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Without a display the window goes to a virtual one (nobody sees it, but the
# program runs as it would on a desktop; stop it with Ctrl+C).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set);" >&2
  echo "run.sh: running inside a virtual X display (xvfb-run). For a visible window run it on a desktop." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$SELF" "$@"
fi

BUILD=build/release
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the demo runs; scripts/test.sh builds the rest.
cmake --build "$BUILD" -j"$JOBS" --target kelmaris_demo

export KELMARIS_DATA_DIR="${KELMARIS_DATA_DIR:-$PWD/$BUILD/demo-data}"
export XDG_CONFIG_HOME="$PWD/$BUILD/demo-config"
source scripts/demo-sim.sh

# The register entry and auto-connect, renewed at every start (the demo
# controller is then the newest entry, the one auto-connect takes).
"$BIN/kelmaris-probe" --register --host 127.0.0.1 --port "$PORT" --level service --password 2222

echo "run.sh: the demo controller answers on 127.0.0.1:$PORT (relay: http://127.0.0.1:$RELAY_PORT, user demo:demo, device 2026-0042)"
echo "run.sh: passwords: user 1111, service 2222, master 3333, factory 4444"
echo "run.sh: starting kelmaris; its log is $KELMARIS_DATA_DIR/Log/log.txt"
status=0
"$BIN/kelmaris" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run.sh: kelmaris ended with exit code $status; see $KELMARIS_DATA_DIR/Log/log.txt" >&2
fi
exit "$status"
