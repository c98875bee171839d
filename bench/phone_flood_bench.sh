#!/usr/bin/env bash
# Floods from a paired phone against the real application: runs phone_flood_bench (see its opening
# comment) under a private Xvfb with picom, a private session bus with an unlocked keyring and a
# temporary home, so nothing of the user's session is touched. BENCH_KEEP=1 keeps the application's
# logs and the probe's files.
#
#   bench/phone_flood_bench.sh <brevane> <phone_flood_bench> <main_thread_probe.so> [rounds, default 10]
set -euo pipefail
binary="$(realpath "$1")"
bench="$(realpath "$2")"
probe="$(realpath "$3")"
rounds="${4:-10}"

work="$(mktemp -d)"
cleanup() {
  end_session_bus
  for p in ${picom_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${BENCH_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# shellcheck source=bench/x_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
start_x_display ":$((200 + RANDOM % 600))" "$work"
use_temporary_home "$work"
export XDG_DATA_HOME="$work/home/.local/share"
start_session_bus "$work"
echo "load before: $(uptime)"
TMPDIR="$work" "$bench" "$binary" "$probe" "$rounds"
echo "load after: $(uptime)"
