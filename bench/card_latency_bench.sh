#!/usr/bin/env bash
# How long a card takes from a client's call to the screen: runs the given binary under a private
# Xvfb (1512 x 982) with picom, a private session bus and an unlocked keyring (the tests' harness),
# with a temporary home, then has bench/card_latency post cards through the local API and time each
# to the first changed pixel of the top band.
#
#   bench/card_latency_bench.sh <path to brevane> <path to card_latency> [cards, default 60]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${BREVANE_KEYRING_UP:-}" ]; then
  exec "$here/tests/harness/with_services.sh" "$0" "$@"
fi
binary="$(realpath "$1")"
probe="$(realpath "$2")"
cards="${3:-60}"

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

# The keyring keeps running with the harness's own folders; only the application gets the new home.
use_temporary_home "$work"
mkdir -p -m 700 "$XDG_CONFIG_HOME/Brevane"
(umask 077 && cat >"$XDG_CONFIG_HOME/Brevane/defaults.json" <<'JSON'
{"hasCompletedOnboarding": {"type": "bool", "value": true}, "triageMode": {"type": "string", "value": "everything"}}
JSON
)

"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
token=""
for _ in $(seq 600); do
  if token="$(secret-tool lookup service com.brevane.app account local-api-token 2>/dev/null)" && [ -n "$token" ] &&
    (exec 3<>/dev/tcp/127.0.0.1/17893) 2>/dev/null; then
    break
  fi
  token=""
  sleep 0.05
done
[ -n "$token" ] || { echo "brevane did not start its local API" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 2 # the first panel and the launch steps settle
printf '%s\n' "$token" | "$probe" "$cards" 64
