# Sourced by run.sh and demo-probe.sh: starts the demo controller simulator,
# laid out from the demo definition file (over UDP and through its TecoRoute
# relay), waits until it serves, and stops it when the calling script ends.
# Needs BUILD; sets BIN, PORT, RELAY_PORT and SIM.
BIN="$BUILD/bin"
PORT="${KELMARIS_DEMO_PORT:-50000}"
RELAY_PORT="${KELMARIS_DEMO_RELAY_PORT:-61682}"
DEFFILE="$BUILD/share/kelmaris/DefFiles/1F40/02050703.def"

"$BIN/kelmaris-plcsim" --address 127.0.0.1 --port "$PORT" --deffile "$DEFFILE" \
  --name "Demo TČ" --serial 2026-0042 \
  --password-user 1111 --password-service 2222 --password-master 3333 --password-factory 4444 \
  --values data/demo-values.txt \
  --relay-port "$RELAY_PORT" --relay-user demo:demo --relay-controller 2026-0042 --relay-controller "TC-CHATA;Chata Lipno;offline" > "$BUILD/demo-sim.log" 2>&1 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; wait $SIM 2>/dev/null || true' EXIT
# Ready once it serves the relay too (it prints that last).
for _ in $(seq 300); do
  grep -q "TecoRoute relay on" "$BUILD/demo-sim.log" 2>/dev/null && break
  kill -0 $SIM 2>/dev/null || { cat "$BUILD/demo-sim.log"; exit 1; }
  sleep 0.1
done
cat "$BUILD/demo-sim.log"
