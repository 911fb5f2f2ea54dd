#!/usr/bin/env bash
# The probe demo, from an existing build tree (default build/release): the
# controller simulator laid out from the demo definition file (over UDP and
# through its TecoRoute relay), then the command-line probe connecting to it,
# reading live values and writing one.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/release}"
export KELMARIS_DATA_DIR="${KELMARIS_DATA_DIR:-$PWD/$BUILD/demo-data}"
source scripts/demo-sim.sh

probe() {
  "$BIN/kelmaris-probe" --host 127.0.0.1 --port "$PORT" --level service --password 2222 "$@"
}

echo "== the controller and its live values"
probe --read T_OUT --read T_FLOW --read PUMP --read COMPRESSOR --read MODE \
      --read DHW_SETPOINT --read DHW_PROGRAM --read SMS_PHONE
echo
echo "== writing DHW_SETPOINT=52.5 and reading it back"
probe --write DHW_SETPOINT=52.5
probe --read DHW_SETPOINT --read T_OUT
echo
echo "== the same controller through the TecoRoute relay"
"$BIN/kelmaris-probe" --relay "http://127.0.0.1:$RELAY_PORT" --user demo --user-password demo \
  --plc 2026-0042 --level user --password 1111 --read T_OUT --read PUMP --read DHW_SETPOINT
