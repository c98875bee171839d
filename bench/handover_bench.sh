#!/usr/bin/env bash
# What opening a brevane: link costs: the time from exec of a second brevane process (as xdg-open
# starts it) until it has handed its URL to the running copy and ended, and whether it printed
# anything. Runs the given binary under a private Xvfb, picom and session bus with a temporary home,
# so nothing of the user's session is touched.
#
#   bench/handover_bench.sh <path to brevane> [launches, default 30]
set -euo pipefail
binary="$(realpath "$1")"
launches="${2:-30}"

work="$(mktemp -d)"
cleanup() {
  for p in ${app_pid:-} ${picom_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((200 + RANDOM % 600))"
# shellcheck source=bench/x_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
start_x_display "$display" "$work"

use_temporary_home "$work"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p -m 700 "$XDG_CONFIG_HOME/Brevane"
(umask 077 && echo '{"hasCompletedOnboarding": {"type": "bool", "value": true}}' >"$XDG_CONFIG_HOME/Brevane/defaults.json")

# The running copy, on a bus of its own; the URL launches join that bus as a desktop's would.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
export DBUS_SESSION_BUS_ADDRESS="$(cat "$work/bus")"
bus_pid=$(cat "$work/bus.pid")
trap 'kill $bus_pid 2>/dev/null || true; cleanup' EXIT
"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 600); do
  ls "$XDG_RUNTIME_DIR/brevane/instance-$app_pid.sock" >/dev/null 2>&1 && break
  sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/brevane/instance-$app_pid.sock" ] || { echo "the running copy did not come up" >&2; exit 1; }
# Its launch finished (the panels are up) before the first link is opened.
sleep 3

times=()
printed=0
failed=0
for i in $(seq "$launches"); do
  start=$EPOCHREALTIME
  if ! "$binary" "brevane://?title=Link%20$i" >"$work/out" 2>&1; then failed=$((failed + 1)); fi
  end=$EPOCHREALTIME
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
  [ -s "$work/out" ] && printed=$((printed + 1)) && cp "$work/out" "$work/printed"
  # The running copy takes 12 links in 10 s and refuses (and the command reports) any more.
  sleep 0.85
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
printf 'URL hand-over, exec to exit   median %s ms, min %s ms, max %s ms over %d launches\n' \
  "$median" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)" "$launches"
printf 'launches that printed         %d\n' "$printed"
printf 'launches that failed          %d\n' "$failed"
if [ -s "$work/printed" ]; then echo "what one printed:"; head -5 "$work/printed"; fi
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
