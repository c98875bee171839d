#!/usr/bin/env bash
# What Brevane costs a desktop: time from exec to the first panel on screen, then
# memory, threads and wake-ups at rest. Runs the given binary under a private
# Xvfb (1512 x 982, as a 14-inch laptop panel), picom and a private session bus,
# with a temporary home, so nothing of the user's session is touched.
#
#   bench/startup_bench.sh <path to brevane> [rest seconds, default 60] [runs, default 1]
#
# The home is one where the setup guide was finished and the one-time notice of a
# desktop without a tray was read, as at every start after
# the first; BENCH_FIRST_RUN=1 leaves it fresh, so the guide shows.
#
# With BENCH_SESSION_BUS=1 the application joins the session bus it was given
# (a desktop's, or the test harness's with its unlocked keyring) instead of a
# new empty one.
#
# BENCH_FLOOR=<path to bench/minimal_quick> measures the toolkit's own floor in the same
# runs, each run starting it right after Brevane: a Qt Quick program that shows one
# transparent band with a line of text and does nothing else. Brevane's processor time
# to rest is then also given as a multiple of the floor's. With more than one run
# every figure is the median over the runs.
set -euo pipefail
# In a network of its own (loopback only) where the machine allows it: the local API's port is then
# free whatever else runs here, and the start is the one a desktop sees, not a server's retries.
if [ -z "${BENCH_IN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  BENCH_IN_NETNS=1 exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
binary="$(realpath "$1")"
rest="${2:-60}"
runs="${3:-1}"
floor="${BENCH_FLOOR:+$(realpath "$BENCH_FLOOR")}"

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
run_once() { # <binary>: writes seconds from exec to the first mapped override-redirect window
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
  timeout "${BENCH_MAP_TIMEOUT:-5.3}" python3 -c '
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
  "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  if wait "$reader"; then
    echo "$start $(cat "$work/mapped_at")" | awk '{printf "%.3f\n", $2 - $1}' >"$work/first_panel"
    return 0
  fi
  echo "$1: no panel mapped in time; its log:" >&2
  cat "$work/app.log" >&2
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
field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Anonymous memory: the heap, thread stacks, and the pages of libraries written
# to (relocations, data). Not shared with any other process, unlike the files mapped.
anonymous_kb() { awk '$1 == "Anonymous:" {print $2}' "/proc/$pid/smaps_rollup"; }
names_of_threads() { (cat /proc/"$pid"/task/*/comm 2>/dev/null || true) | sort | uniq -c | sort -rn | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}'; }
# Where the anonymous memory lies, the largest first: "[heap]", "[anon]" for mappings of no file
# (large allocations, arenas of other threads, stacks, the shared-memory backing stores are not
# anonymous), and each library for the pages of it that were written to.
anonymous_by_mapping() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { where = (NF >= 6) ? $6 : "[anon]"; sub(/.*\//, "", where); next }
    $1 == "Anonymous:" { kb[where] += $2 }
    END { for (w in kb) if (kb[w] >= 64) printf "%d %s\n", kb[w], w }' "/proc/$pid/smaps" |
    sort -rn | head -12 | awk '{printf "%s%s %d kB", sep, $2, $1; sep=", "}'
}

# measure <binary> <label>: starts it, waits for its first panel, lets it settle
# and rest, and prints one line of figures "<label> key=value ...", the details
# of a single run on standard error.
measure() {
  run_once "$1"
  local first_panel start_ms rss_kb anon_kb threads libraries t0 s0 t1 s1
  first_panel=$(cat "$work/first_panel")
  # The launcher hands over to the program in the same process.
  pid=$app_pid
  sleep 10
  rss_kb=$(field VmRSS)
  anon_kb=$(anonymous_kb)
  threads=$(field Threads)
  # Every shared object mapped by now: what the loader had to open before and during the start.
  libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  # What the start cost in processor time (the rest costs none): less swayed by
  # other load on the machine than the time to the first panel.
  start_ms=$(($(ticks) * 1000 / $(getconf CLK_TCK)))
  {
    echo "$2: threads after the start: $(names_of_threads)"
    echo "$2: anonymous memory by mapping: $(anonymous_by_mapping)"
  } >&2
  if [ -n "${BENCH_TRACE:-}" ]; then for _ in $(seq 8); do a=$(ticks); sleep 5; echo "ticks in 5 s: $(($(ticks) - a))" >&2; done; fi
  t0=$(ticks)
  s0=$(switches)
  sleep "$rest"
  t1=$(ticks)
  s1=$(switches)
  # Threads that end when their work is done (worker pools, queues that stop
  # when idle) are gone by now: these are the ones a session at rest keeps.
  echo "$2: threads at rest: $(names_of_threads)" >&2
  echo "$2 first_panel_s=$first_panel start_cpu_ms=$start_ms rss_kb=$rss_kb anonymous_kb=$anon_kb" \
    "libraries=$libraries threads=$threads rest_threads=$(field Threads) rest_rss_kb=$(field VmRSS)" \
    "rest_anonymous_kb=$(anonymous_kb) rest_ticks=$((t1 - t0))" \
    "rest_switches=$(join <(echo "$s0") <(echo "$s1") | awk '{ n += $3 - $2 } END { print n + 0 }')"
  stop_app
}

# A warm start of each program first (the file cache, the QML cache), then the runs.
run_once "$binary"
sleep 2
stop_app
if [ -n "$floor" ]; then
  run_once "$floor"
  sleep 2
  stop_app
fi
: >"$work/figures"
for run in $(seq "$runs"); do
  measure "$binary" brevane >>"$work/figures" 2> >(if [ "$run" = 1 ]; then cat >&2; else cat >/dev/null; fi)
  [ -z "$floor" ] || measure "$floor" floor >>"$work/figures" 2> >(if [ "$run" = 1 ]; then cat >&2; else cat >/dev/null; fi)
done

median() { # <label> <key>
  awk -v label="$1" -v key="$2" '$1 == label { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == key) print kv[2] } }' \
    "$work/figures" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
report() { # <label>
  printf '%s (median of %s runs, load %s)\n' "$1" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '  time to first panel   %s s\n' "$(median "$1" first_panel_s)"
  printf '  CPU time to rest      %s ms\n' "$(median "$1" start_cpu_ms)"
  printf '  resident memory       %s kB, anonymous %s kB\n' "$(median "$1" rss_kb)" "$(median "$1" anonymous_kb)"
  printf '  libraries mapped      %s\n' "$(median "$1" libraries)"
  printf '  threads               %s after the start, %s at rest\n' "$(median "$1" threads)" "$(median "$1" rest_threads)"
  printf '  after the rest        %s kB resident, anonymous %s kB\n' "$(median "$1" rest_rss_kb)" \
    "$(median "$1" rest_anonymous_kb)"
  printf '  CPU ticks over %ss    %s\n' "$rest" "$(median "$1" rest_ticks)"
  printf '  context switches      %s over %ss (every thread that lived through it)\n' \
    "$(median "$1" rest_switches)" "$rest"
}
[ "$runs" = 1 ] || sed 's/^/  run: /' "$work/figures"
report brevane
if [ -n "$floor" ]; then
  report floor
  awk -v b="$(median brevane start_cpu_ms)" -v f="$(median floor start_cpu_ms)" \
    'BEGIN { if (f > 0) printf "CPU to rest, Brevane / floor: %.2f\n", b / f }'
fi
