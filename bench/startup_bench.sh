#!/usr/bin/env bash
# What Brevane costs a desktop: time from exec to the first panel on screen, then
# memory, threads and wake-ups at rest. Runs the given binary under a private
# Xvfb (1512 x 982, as a 14-inch laptop panel), picom and a private session bus,
# with a temporary home, so nothing of the user's session is touched.
#
#   bench/startup_bench.sh <path to brevane> [rest seconds, default 60]
#
# The home is one where the setup guide was finished and the one-time notice of a
# desktop without a tray was read, as at every start after
# the first; BENCH_FIRST_RUN=1 leaves it fresh, so the guide shows.
#
# With BENCH_SESSION_BUS=1 the application joins the session bus it was given
# (a desktop's, or the test harness's with its unlocked keyring) instead of a
# new empty one.
set -euo pipefail
binary="$(realpath "$1")"
rest="${2:-60}"

work="$(mktemp -d)"
cleanup() {
  for p in ${app_pid:-} ${xev_pid:-}; do kill "$p" 2>/dev/null || true; done
  end_session_bus
  for p in ${picom_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((200 + RANDOM % 600))"
# shellcheck source=bench/x_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
start_x_display "$display" "$work"
sleep 0.5

use_temporary_home "$work"
export XDG_DATA_HOME="$work/home/.local/share"
if [ -z "${BENCH_FIRST_RUN:-}" ]; then
  mkdir -p -m 700 "$XDG_CONFIG_HOME/Brevane"
  (umask 077 && echo '{"hasCompletedOnboarding": {"type": "bool", "value": true}, "toldWayInWithoutTray": {"type": "bool", "value": true}}' >"$XDG_CONFIG_HOME/Brevane/defaults.json")
fi

# A desktop's session bus and its unlocked login keyring run before any program starts: the
# bench starts its own before the clock. What the bus starts for the warm-up run stays running for
# the measured one, as in a session.
[ -n "${BENCH_SESSION_BUS:-}" ] || start_session_bus "$work"

# A warm start: one run to rest first fills the file cache and the QML cache, as
# any start after the first one a user makes.
run_once() { # writes seconds from exec to the first mapped override-redirect window
  rm -f "$work/maps" "$work/mapped_at"
  mkfifo "$work/maps"
  # Open before xev writes to it, so xev is listening before the clock starts.
  exec 3<>"$work/maps"
  stdbuf -oL xev -root -event substructure >"$work/maps" 2>/dev/null &
  xev_pid=$!
  # The panels are override-redirect; a keyring prompt (or one left from the warm-up run) is not.
  # xev's lines are read as it writes them by one reader started before the clock, which takes
  # them a buffer at a time: nothing else runs beside the starting application.
  # 5 s from the clock, which starts 0.3 s after the reader.
  timeout 5.3 python3 -c '
import sys, time
mapped = False
for line in sys.stdin:
    if line.startswith("MapNotify"):
        mapped = True
        continue
    if mapped and "override YES" in line:
        print(f"{time.time():.6f}")
        sys.exit(0)
    mapped = False
sys.exit(1)' <&3 >"$work/mapped_at" &
  local reader=$!
  sleep 0.3
  local start
  start=$EPOCHREALTIME
  "$binary" >"$work/app.log" 2>&1 &
  app_pid=$!
  if wait "$reader"; then
    echo "$start $(cat "$work/mapped_at")" | awk '{printf "%.3f\n", $2 - $1}' >"$work/first_panel"
    return 0
  fi
  echo "no panel mapped within 5 s" >&2
  return 1
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  kill "$xev_pid" 2>/dev/null || true
  wait "$xev_pid" 2>/dev/null || true
  exec 3<&-
  app_pid="" xev_pid=""
}

run_once
sleep 2
stop_app
run_once
first_panel=$(cat "$work/first_panel")
# The launcher hands over to the program in the same process.
pid=$app_pid
sleep 10

field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Every thread's switches: /proc/PID/status holds the main thread's alone. Counted
# per thread, and only for the threads alive at both ends of the rest: a thread
# that ends within it (a queue that stops when idle) takes its count with it, and
# a plain sum would then come out lower than it started. The threads a session
# keeps at rest are the ones that live through it, and those are what the rest
# is about.
switches() {
  local task
  for task in /proc/"$pid"/task/*; do
    awk -v tid="${task##*/}" '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { n += $2 }
      END { print tid, n + 0 }' "$task/status" 2>/dev/null || true
  done | sort
}

rss_kb=$(field VmRSS)
threads=$(field Threads)
# Every shared object mapped by now: what the loader had to open before and during the start.
libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
names_of_threads() { (cat /proc/"$pid"/task/*/comm 2>/dev/null || true) | sort | uniq -c | sort -rn | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}'; }
thread_names=$(names_of_threads)
# What the start cost in processor time (the rest costs none): less swayed by
# other load on the machine than the time to the first panel.
start_ticks=$(ticks)
if [ -n "${BENCH_TRACE:-}" ]; then for i in $(seq 8); do a=$(ticks); sleep 5; echo "ticks in 5 s: $(( $(ticks) - a ))"; done; fi
t0=$(ticks); s0=$(switches)
sleep "$rest"
t1=$(ticks); s1=$(switches)
# Threads that end when their work is done (worker pools, queues that stop
# when idle) are gone by now: these are the ones a session at rest keeps.
rest_threads=$(field Threads)
rest_thread_names=$(names_of_threads)
rest_rss_kb=$(field VmRSS)

printf 'time to first panel   %s s\n' "$first_panel"
printf 'CPU time to rest      %d ms\n' $((start_ticks * 1000 / $(getconf CLK_TCK)))
printf 'resident memory       %d MB (%d kB)\n' $((rss_kb / 1024)) "$rss_kb"
printf 'libraries mapped      %d\n' "$libraries"
printf 'threads               %s (%s)\n' "$threads" "$thread_names"
printf 'after the rest         %d MB (%d kB), %s threads (%s)\n' $((rest_rss_kb / 1024)) "$rest_rss_kb" \
  "$rest_threads" "$rest_thread_names"
printf 'CPU ticks over %ss    %d\n' "$rest" $((t1 - t0))
printf 'context switches      %d over %ss (every thread that lived through it)\n' \
  "$(join <(echo "$s0") <(echo "$s1") | awk '{ n += $3 - $2 } END { print n + 0 }')" "$rest"
