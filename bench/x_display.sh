# Sourced by the benches that run Brevane on a display of their own.
#
# start_x_display <display> <work folder>: Xvfb on <display> (1512 x 982, as a 14-inch laptop panel;
# a white root, so black windows show) with picom as its compositor; waits until the server answers,
# exports DISPLAY and sets xvfb_pid and picom_pid for the caller's cleanup. Logs go to the folder.
start_x_display() {
  local display="$1" work="$2"
  Xvfb "$display" -screen 0 1512x982x24 -nolisten tcp -wr >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  export DISPLAY="$display"
  picom --backend xrender >"$work/picom.log" 2>&1 &
  picom_pid=$!
}

# use_temporary_home <work folder>: points HOME, the runtime, config and cache folders into the work
# folder (the runtime folder private, as the session's is) and leaves Wayland and any forced Qt
# platform out, so nothing of the user's session is read or touched. The data folder is the caller's
# choice: a bench whose keyring runs on the harness's folders keeps it.
use_temporary_home() {
  local work="$1"
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# start_session_bus <work folder>: a session bus of the bench's own with an unlocked keyring on it,
# as a desktop's login keyring is (one never unlocked would ask for a password at the application's
# first secret); exports DBUS_SESSION_BUS_ADDRESS, sets bus_pid, and returns once the keyring answers.
start_session_bus() {
  local work="$1" bus
  bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null)"
  bus_pid="$(sed -n 2p <<<"$bus")"
  DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
  export DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$work/keyring"
  printf %s bench | XDG_DATA_HOME="$work/keyring" gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
}

# end_session_bus: ends the bus start_session_bus made and every program on it but the caller's own
# (the keyring and the accessibility bus outlive a bus that just goes away).
end_session_bus() {
  [ -n "${bus_pid:-}" ] || return 0
  local name pids=""
  for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames \
    2>/dev/null | awk -F'"' '/string ":/ {print $2}' || true); do
    pids="$pids $(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '/uint32/ {print $2}' || true)"
  done
  for p in $pids $bus_pid; do [ "$p" = "$$" ] || kill "$p" 2>/dev/null || true; done
  bus_pid=""
}
