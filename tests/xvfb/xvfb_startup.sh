#!/usr/bin/env bash
# Starts kelmaris on a virtual X display the way scripts/run.sh does: the demo
# controller simulator, a data and a settings directory of its own seeded by
# `kelmaris-probe --register`, auto-connect on. Passes when the simulator sees
# the program's CONNECT and READN requests, the display lists a "Kelmaris"
# window, and SIGTERM ends the program with exit code 0 within 10 s, its
# geometry saved and no sanitizer report. The screen is saved as
# <build>/testdata/xvfb_startup/screen.png.
# Usage: xvfb_startup.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
bin="$build/bin"
work="$build/testdata/xvfb_startup"
rm -rf "$work"
mkdir -p "$work"

export KELMARIS_DATA_DIR="$work/data"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset KELMARIS_UPDATE_URL KELMARIS_DEFFILES_URL KELMARIS_SHARE_DIR WAYLAND_DISPLAY
# The sanitizer build: every report fails the run; the X libraries' own
# leaks are suppressed by library name, which needs full stacks.
cat "$src/cmake/lsan.supp" "$src/tests/xvfb/lsan-x11.supp" > "$work/lsan.supp"
# intercept_tls_get_addr=0: see KELMARIS_ASAN_COMMON in cmake/KelmarisHelpers.cmake.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

sim=""
xvfb=""
program=""
cleanup() {
  for p in $program $sim $xvfb; do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "xvfb_startup: $*" >&2
  for f in sim.err kelmaris.err; do
    [ -s "$work/$f" ] && { echo "---- $f (end)" >&2; tail -n 40 "$work/$f" >&2; }
  done
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The demo controller, on a free port, printing every request.
"$bin/kelmaris-plcsim" --address 127.0.0.1 --port 0 \
  --deffile "$build/share/kelmaris/DefFiles/1F40/02050703.def" \
  --name "Demo TČ" --serial 2026-0042 \
  --password-user 1111 --password-service 2222 --password-master 3333 --password-factory 4444 \
  --values "$src/data/demo-values.txt" --verbose > "$work/sim.out" 2> "$work/sim.err" &
sim=$!
wait_for 60 grep -q "EPSNET on udp" "$work/sim.out" || fail "the simulator did not start"
port="$(sed -n 's/.*EPSNET on udp 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")"

# Seeded as the demo is.
"$bin/kelmaris-probe" --register --host 127.0.0.1 --port "$port" --level service --password 2222 \
  > "$work/probe.out" 2> "$work/probe.err" || { cat "$work/probe.err" >&2; fail "registering failed"; }
grep -q "^registered: 2026-0042" "$work/probe.out" || fail "the probe did not register the controller"
mark="$(wc -l < "$work/sim.err")"
program_requests() { tail -n +"$((mark + 1))" "$work/sim.err"; }

# A display of its own.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb

"$bin/kelmaris" > "$work/kelmaris.out" 2> "$work/kelmaris.err" &
program=$!

alive() { kill -0 "$program" 2>/dev/null || fail "kelmaris ended early"; }
connected() { alive && program_requests | grep -q "\[CONNECT" && program_requests | grep -q "READN"; }
wait_for 120 connected || fail "the simulator saw no CONNECT and READN from kelmaris"
shown() { alive && xwininfo -root -tree | grep -q '"Kelmaris'; }
wait_for 60 shown || fail "no Kelmaris window on the display"
# The device tab loads its values: until the requests pause for 2 s.
last=-1
quiet=0
for _ in $(seq 60); do
  alive
  now="$(program_requests | wc -l)"
  if [ "$now" -eq "$last" ]; then
    quiet=$((quiet + 1))
    [ "$quiet" -ge 4 ] && break
  else
    quiet=0
  fi
  last="$now"
  sleep 0.5
done
import -window root "$work/screen.png" || fail "the screen could not be saved"
echo "xvfb_startup: screen saved as $work/screen.png"

kill -TERM "$program"
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_for 10 ended || fail "kelmaris did not end within 10 s of SIGTERM"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "kelmaris ended with exit code $status"
grep -q '^geometry=' "$XDG_CONFIG_HOME/Talvex/Kelmaris.conf" || fail "no geometry in the settings"
if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/kelmaris.err" "$work/probe.err"; then
  fail "sanitizer report"
fi
echo "xvfb_startup: passed"
