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
