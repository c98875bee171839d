#!/usr/bin/env bash
# Runs a command inside the services the tests need: a private D-Bus session
# with an unlocked gnome-keyring as the Secret Service. Nothing touches the
# real session bus or keyring of the person running the tests.
set -euo pipefail
if [ -z "${BREVANE_SERVICES_UP:-}" ] && command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  export BREVANE_SERVICES_UP=1
  exec dbus-run-session -- "$0" "$@"
fi
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ "${BREVANE_SERVICES_UP:-}" = 1 ] && [ -z "${BREVANE_KEYRING_UP:-}" ]; then
  export BREVANE_KEYRING_UP=1
  keyring_home="$(mktemp -d)"
  # The keyring keeps its files under XDG_DATA_HOME; keep them out of the real home.
  eval "$(printf %s brevane-test | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets)"
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      break
    fi
    sleep 0.1
  done
fi
exec "$@"
