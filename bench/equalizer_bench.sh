#!/usr/bin/env bash
# What the live equalizer costs: runs the given binary under a private Xvfb (1512 x 982) with picom,
# a private session bus and a private sound server (a null output), has mpv play a tone that keeps
# changing, opens the panel by resting the pointer at the top centre, and counts the process's CPU
# and wake-ups (every thread) with the panel open and, after the pointer leaves, with it closed.
#
#   bench/equalizer_bench.sh <path to brevane> [seconds per phase, default 20]
#
# BENCH_SHOT=<file.png> keeps a picture of the open panel, BENCH_LOG=<file> the application's log,
# BENCH_DISPLAY=:N picks the display (to look at it from outside while it runs).
set -euo pipefail
binary="$(realpath "$1")"
span="${2:-20}"

work="$(mktemp -d)"
cleanup() {
  for p in ${app_pid:-} ${player_pid:-} ${pulse_pid:-}; do kill "$p" 2>/dev/null || true; done
  end_session_bus
  for p in ${picom_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display="${BENCH_DISPLAY:-:$((200 + RANDOM % 600))}"
# shellcheck source=bench/x_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
start_x_display "$display" "$work"

use_temporary_home "$work"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$work/pulse"
mkdir -p -m 700 "$XDG_CONFIG_HOME/Brevane"
# Told already how to reach Brevane without a tray: that card would come 10 s after the launch, over the
# open panel, in the middle of the measurement.
(umask 077 && cat >"$XDG_CONFIG_HOME/Brevane/defaults.json" <<'JSON'
{"hasCompletedOnboarding": {"type": "bool", "value": true}, "toldWayInWithoutTray": {"type": "bool", "value": true}}
JSON
)

# The player announces itself on this bus (mpv's MPRIS script); the application finds it there.
start_session_bus "$work"

cat >"$work/pulse/default.pa" <<EOF
load-module module-null-sink sink_name=speakers
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
set-default-sink speakers
EOF
export PULSE_SERVER="unix:$work/pulse/native" PULSE_STATE_PATH="$work/pulse/state" PULSE_RUNTIME_PATH="$work/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -F "$work/pulse/default.pa" >/dev/null 2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done

# Tones whose pitch and loudness wander, so the bands keep moving as music does.
tone='0.15*sin(2*PI*t*(110+90*sin(0.5*t)))*abs(sin(3*t))+0.15*sin(2*PI*t*(700+500*sin(0.3*t)))*abs(sin(5*t))+0.1*sin(2*PI*t*(3000+2000*sin(0.7*t)))*abs(sin(7*t))'
mpv --no-config --no-video --really-quiet --loop=inf --ao=pulse --script=/etc/mpv/scripts/mpris.so \
  "av://lavfi:aevalsrc=$tone|$tone:s=48000" \
  >"$work/mpv.log" 2>&1 &
player_pid=$!

"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
pid=$app_pid
sleep 5 # the first panel, the launch steps and the player's first report settle

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() {
  cat /proc/"$pid"/task/*/status 2>/dev/null |
    awk '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { n += $2 } END { print n + 0 }'
}
per_thread() { # name, switches, one line a thread
  for t in /proc/"$pid"/task/*; do
    printf '%s %s\n' "$(tr ' ' _ <"$t/comm" 2>/dev/null)" \
      "$(awk '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { n += $2 } END { print n + 0 }' \
        "$t/status" 2>/dev/null)"
  done
}
hz=$(getconf CLK_TCK)
measure() { # label
  local t0 s0 t1 s1
  per_thread | sort >"$work/before"
  t0=$(ticks) s0=$(switches)
  sleep "$span"
  t1=$(ticks) s1=$(switches)
  per_thread | sort >"$work/after"
  printf '%-14s CPU %5.1f %% of a core, %6.0f wake-ups/s (all threads)\n' "$1" \
    "$(echo "($t1 - $t0) * 100 / $hz / $span" | bc -l)" "$(echo "($s1 - $s0) / $span" | bc -l)"
  # The busiest threads by name, over the same window.
  join -a 2 <(awk '{c[$1] += $2} END {for (k in c) print k, c[k]}' "$work/before" | sort) \
    <(awk '{c[$1] += $2} END {for (k in c) print k, c[k]}' "$work/after" | sort) |
    awk -v s="$span" 'NF == 3 {d = $3 - $2} NF == 2 {d = $2} {printf "%s %.0f\n", $1, d / s}' |
    sort -k2 -rn | head -6 | awk '{printf "    %-16s %5s/s\n", $1, $2}'
}

# The top centre of the screen opens the panel; the pointer stays there while it is measured.
xdotool mousemove 755 2
xdotool mousemove_relative 1 0
sleep 3
[ -z "${BENCH_SHOT:-}" ] || { import -window root "$BENCH_SHOT"; tail -n 20 "$work/app.log" "$work/mpv.log" >&2; }
measure "panel open"
xdotool mousemove 755 900
xdotool mousemove_relative 1 0
sleep 3
measure "panel closed"
[ -z "${BENCH_LOG:-}" ] || cp "$work/app.log" "$BENCH_LOG"
