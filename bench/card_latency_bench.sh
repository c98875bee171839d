#!/usr/bin/env bash
# How long a card takes from a client's call to the screen, side by side with a desktop notification
# server in the same run: Brevane's local API path (a POST), Brevane's mirror path (a VIP's chat app
# calls Notify on the session bus; Brevane only watches the bus) and xfce4-notifyd's Notify path.
# Each program runs in an environment of its own (an Xvfb of 1512 x 982 with picom, a private session
# bus with an unlocked keyring, a temporary home, a network namespace), every environment pinned to
# the same two cores. bench/card_latency then times each card from the call to the X server's first
# damage and to the first changed pixel of the top band, round after round, the programs taking
# turns so that they meet the same load.
#
# xfce4-notifyd is never installed: its package is unpacked into build-bench/peers/ (only its
# libraries are installed), as an installed copy would claim org.freedesktop.Notifications on every
# session bus of the machine. With LATENCY_TRACE=1 Brevane logs its own stages; the bench prints where
# each card's time went.
#
#   bench/card_latency_bench.sh <path to brevane> <path to card_latency> [rounds, default 10]
#       [cards per program and round, default 4]
#   LATENCY_CORES (default: the last two) pins the environments; LATENCY_PEER=0 leaves the peer out;
#   LATENCY_EDGE_FLASH=false turns Brevane's edge glow off (a VIP's card flashes it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/x_display.sh
source "$here/bench/x_display.sh"
vip="Ada Park"
chat_app="signal-desktop"

# ---- One program's environment, inside its network namespace: `inner <kind> <folder> <binary>` ----
if [ "${1:-}" = inner ]; then
  kind="$2" work="$3" binary="${4:-}"
  inner_cleanup() {
    for p in ${app_pid:-} ${picom_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null || true; done
    end_session_bus
    wait 2>/dev/null || true
  }
  trap inner_cleanup EXIT
  trap 'exit 0' TERM
  [ "$(id -u)" -ne 0 ] || ip link set lo up
  start_x_display ":$((200 + RANDOM % 600))" "$work"
  start_session_bus "$work"
  use_temporary_home "$work"
  case "$kind" in
  brevane)
    mkdir -p -m 700 "$XDG_CONFIG_HOME/Brevane"
    (umask 077 && cat >"$XDG_CONFIG_HOME/Brevane/defaults.json" <<JSON
{"hasCompletedOnboarding": {"type": "bool", "value": true},
 "triageMode": {"type": "string", "value": "everything"},
 "mirrorNotifications": {"type": "bool", "value": true},
 "edgeFlash": {"type": "bool", "value": ${LATENCY_EDGE_FLASH:-true}},
 "mirrorVIPNames": {"type": "array", "value": [{"type": "string", "value": "$vip"}]}}
JSON
    )
    rules="${QT_LOGGING_RULES:-}"
    [ "${LATENCY_TRACE:-0}" = 1 ] && rules="brevane.latency.debug=true${rules:+;$rules}"
    QT_LOGGING_RULES="$rules" "$binary" >"$work/app.log" 2>&1 &
    app_pid=$!
    token=""
    for _ in $(seq 600); do
      if token="$(secret-tool lookup service com.brevane.app account local-api-token 2>/dev/null)" &&
        [ -n "$token" ] && (exec 3<>/dev/tcp/127.0.0.1/17893) 2>/dev/null; then
        break
      fi
      token=""
      sleep 0.05
    done
    [ -n "$token" ] || { echo "brevane did not start its local API" >&2; cat "$work/app.log" >&2; exit 1; }
    printf '%s\n' "$token" >"$work/token"
    for _ in $(seq 200); do grep -q "notification mirror started" "$work/app.log" && break; sleep 0.05; done
    # The panel opened once, as a person does: its first opening starts the desktop services its
    # tiles read (the calendar's among them), whose start would otherwise fall into the timed cards
    # (a dismissed card leaves the pointer over the notch, which opens the panel).
    sleep 2
    xdotool mousemove 755 4 mousemove_relative 1 0 sleep 3 mousemove 189 512 mousemove_relative 1 0
    sleep 3
    ;;
  xfce4-notifyd)
    XDG_DATA_DIRS="$binary/usr/share:/usr/share" "$binary/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd" \
      >"$work/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 200); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.Notifications 2>/dev/null | grep -q "boolean true" && break
      sleep 0.05
    done
    ;;
  esac
  sleep 2 # the first panel and the launch steps settle
  printf 'export DISPLAY=%q DBUS_SESSION_BUS_ADDRESS=%q\n' "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" >"$work/env"
  wait "$app_pid"
  echo "$kind ended early; its log:" >&2
  cat "$work/app.log" >&2
  exit 1
fi

binary="$(realpath "$1")"
probe="$(realpath "$2")"
rounds="${3:-10}"
cards="${4:-4}"
last=$(($(nproc) - 1))
cores="${LATENCY_CORES:-$((last > 0 ? last - 1 : 0)),$last}"

# xfce4-notifyd from its package, unpacked once; its libraries from the distribution.
peer=""
if [ "${LATENCY_PEER:-1}" = 1 ]; then
  peer="$here/build-bench/peers/xfce4-notifyd"
  if [ ! -x "$peer/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd" ]; then
    rm -rf "$peer" && mkdir -p "$peer/deb"
    (cd "$peer/deb" && apt-get download xfce4-notifyd 2>/dev/null) || true
    debs=("$peer"/deb/xfce4-notifyd_*.deb)
    deb="${debs[0]}"
    if [ -f "$deb" ]; then
      dpkg -x "$deb" "$peer"
      mapfile -t libs < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | grep .)
      missing=()
      for lib in "${libs[@]}"; do dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "ok installed" || missing+=("$lib"); done
      if ((${#missing[@]})); then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
      fi
    fi
  fi
  if [ ! -x "$peer/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd" ]; then
    echo "card_latency_bench: xfce4-notifyd could not be fetched; running without it" >&2
    peer=""
  fi
fi

work="$(mktemp -d)"
env_pids=()
cleanup() {
  for p in "${env_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A network namespace of its own for each program needs root; without, Brevane's API port must be free.
isolate=()
[ "$(id -u)" -ne 0 ] || isolate=(unshare -n --)

# start_environment <name> <kind> <binary or peer folder>: sets env_pid.
start_environment() {
  mkdir -p "$work/$1"
  "${isolate[@]}" taskset -c "$cores" "$0" inner "$2" "$work/$1" "$3" 2>"$work/$1/stderr" &
  env_pid=$!
  env_pids+=("$env_pid")
}
start_environment brevane brevane "$binary"
brevane_pid=$env_pid
if [ -n "$peer" ]; then
  start_environment peer xfce4-notifyd "$peer"
  peer_pid=$env_pid
fi
for name in brevane ${peer:+peer}; do
  for _ in $(seq 600); do [ -s "$work/$name/env" ] && break; sleep 0.1; done
  [ -s "$work/$name/env" ] || { echo "card_latency_bench: $name did not start" >&2; cat "$work/$name/stderr" >&2; exit 1; }
done

# run <name> <environment> <environment pid> <probe arguments...>: one round of one program; its lines
# go to <name>.cards.
run() {
  local name="$1" folder="$work/$2" pid="$3"
  shift 3
  local enter=()
  [ ${#isolate[@]} -eq 0 ] || enter=(nsenter --net="/proc/$pid/ns/net" --)
  # shellcheck disable=SC2016
  "${enter[@]}" taskset -c "$cores" bash -c 'source "$1/env"; shift; exec "$@"' _ \
    "$folder" "$probe" "$@" >>"$work/$name.cards"
}
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
started=$(date +%s)
for round in $(seq "$rounds"); do
  run brevane-api brevane "$brevane_pid" api "$cards" 64 <"$work/brevane/token"
  # A VIP's card stays until dismissed: its dismiss button is clicked (the card's top trailing corner).
  run brevane-mirror brevane "$brevane_pid" notify "$cards" 64 Signal "$chat_app" "$vip" serve --dismiss 950,43
  [ -z "$peer" ] || run xfce4-notifyd peer "$peer_pid" notify "$cards" 64 Signal "$chat_app" "$vip"
  echo "round $round of $rounds done" >&2
done

echo "card latency: $rounds rounds of $cards cards each, cores $cores, $(($(date +%s) - started)) s;" \
  "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(ms from the call to the first changed pixel on screen, to the X server's first damage of a window, and to the damage of the screen that changed it: the compositor's drawing)"
report=("brevane-api=$work/brevane-api.cards" "brevane-mirror=$work/brevane-mirror.cards")
[ -z "$peer" ] || report+=("xfce4-notifyd=$work/xfce4-notifyd.cards")
[ "${LATENCY_TRACE:-0}" = 1 ] && report+=(--trace "$work/brevane/app.log")
python3 "$here/bench/card_latency_report.py" "${report[@]}"
