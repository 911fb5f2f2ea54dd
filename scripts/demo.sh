#!/usr/bin/env bash
# Starts the demo from an existing build tree (default build/release): the
# controller simulator laid out from the demo definition file (over UDP and
# through its TecoRoute relay), then the command-line probe connecting to it,
# reading live values and writing one.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/release}"
BIN="$BUILD/bin"
PORT="${KELMARIS_DEMO_PORT:-50000}"
RELAY_PORT="${KELMARIS_DEMO_RELAY_PORT:-61682}"
DEFFILE="$BUILD/share/kelmaris/DefFiles/1F40/02050703.def"
export KELMARIS_DATA_DIR="${KELMARIS_DATA_DIR:-$PWD/$BUILD/demo-data}"

"$BIN/kelmaris-plcsim" --address 127.0.0.1 --port "$PORT" --deffile "$DEFFILE" \
  --name "Demo TČ" --serial 2026-0042 \
  --password-user 1111 --password-service 2222 --password-master 3333 --password-factory 4444 \
  --values data/demo-values.txt \
  --relay-port "$RELAY_PORT" --relay-user demo:demo --relay-controller TC-DEMO > "$BUILD/demo-sim.log" 2>&1 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; wait $SIM 2>/dev/null || true' EXIT
# Ready once it serves the relay too (it prints that last).
for _ in $(seq 300); do
  grep -q "TecoRoute relay on" "$BUILD/demo-sim.log" 2>/dev/null && break
  kill -0 $SIM 2>/dev/null || { cat "$BUILD/demo-sim.log"; exit 1; }
  sleep 0.1
done
cat "$BUILD/demo-sim.log"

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
  --plc TC-DEMO --level user --password 1111 --read T_OUT --read PUMP --read DHW_SETPOINT
