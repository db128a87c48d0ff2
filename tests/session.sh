#!/usr/bin/env bash
# Runs a command in a private desktop session: its own HOME and XDG directories, a private
# D-Bus session bus with an unlocked gnome-keyring daemon (the secret store), and either
# Qt's offscreen platform or an Xvfb display.
#   session.sh offscreen|xvfb COMMAND [ARGS...]
set -u
display=$1; shift

root=$(mktemp -d /tmp/quorvane-session.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
       XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL BROWSER DEFAULT_BROWSER

# Inside the private bus: start the keyring daemon, whose password creates and unlocks the login
# collection (the default one), wait until it owns the secret service name, run the command and
# stop the daemon again.
inner='printf "quorvane-tests" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
  sleep 0.05
done
"$@"
status=$?
kill $keyring 2>/dev/null
wait $keyring 2>/dev/null
exit $status'

case $display in
  offscreen) export QT_QPA_PLATFORM=offscreen
             dbus-run-session -- sh -c "$inner" sh "$@" ;;
  xvfb)      export QT_QPA_PLATFORM=xcb
             # Xvfb picks a free display itself and writes its number: tests started side by
             # side never share a screen (and its focus), as they could with xvfb-run -a.
             Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
             xvfb=$!
             for _ in $(seq 200); do [ -s "$root/display" ] && break; sleep 0.05; done
             export DISPLAY=:$(cat "$root/display")
             dbus-run-session -- sh -c "$inner" sh "$@"
             status=$?
             kill $xvfb 2>/dev/null
             wait $xvfb 2>/dev/null
             exit $status ;;
  *)         echo "session.sh: unknown display '$display'" >&2; exit 2 ;;
esac
