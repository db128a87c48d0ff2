#!/usr/bin/env bash
# Runs a command in a private desktop session: its own HOME and XDG directories, a private
# D-Bus session bus with an unlocked gnome-keyring daemon (the secret store), and Qt's
# offscreen platform, an Xvfb display or a headless sway (Wayland) session.
#   session.sh offscreen|xvfb|wayland COMMAND [ARGS...]
# A session that does not come up ends the run with exit status 2 and one line on stderr naming
# what did not start, rather than a test failing later for no clear reason.
set -u
display=$1; shift

root=$(mktemp -d /tmp/quorvane-session.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
       XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL BROWSER DEFAULT_BROWSER

# Inside the private bus: leave a mark that the bus answers, start the keyring daemon, whose
# password creates and unlocks the login collection (the default one), wait until it owns the
# secret service name, run the command and stop the daemon again.
inner='mark=$1; shift
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetId >/dev/null 2>&1 && : >"$mark" || exit 2
printf "quorvane-tests" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    "$@"
    status=$?
    kill $keyring 2>/dev/null
    wait $keyring 2>/dev/null
    exit $status
  fi
  kill -0 $keyring 2>/dev/null || break
  sleep 0.05
done
kill $keyring 2>/dev/null
echo "session.sh: gnome-keyring-daemon did not start" >&2
exit 2'

# dbus-run-session reports a daemon that fails to start in its own words and exit status, which
# a test's could equal: the mark the inner script leaves tells the two apart.
in_private_bus() {
  dbus-run-session -- sh -c "$inner" sh "$root/bus-up" "$@"
  status=$?
  if [ ! -e "$root/bus-up" ]; then
    echo "session.sh: the D-Bus session bus did not start" >&2
    status=2
  fi
}

case $display in
  offscreen) export QT_QPA_PLATFORM=offscreen
             in_private_bus "$@"
             exit $status ;;
  xvfb)      export QT_QPA_PLATFORM=xcb
             # Xvfb picks a free display itself and writes its number: tests started side by
             # side never share a screen (and its focus), as they could with xvfb-run -a.
             Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
             xvfb=$!
             for _ in $(seq 200); do
               [ -s "$root/display" ] && break
               kill -0 $xvfb 2>/dev/null || break
               sleep 0.05
             done
             if [ ! -s "$root/display" ]; then
               kill $xvfb 2>/dev/null
               echo "session.sh: Xvfb did not start" >&2
               exit 2
             fi
             export DISPLAY=:$(cat "$root/display")
             in_private_bus "$@"
             kill $xvfb 2>/dev/null
             wait $xvfb 2>/dev/null
             exit $status ;;
  wayland)   export QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
             unset DISPLAY
             # sway on its headless backend, drawing in software: a tiling compositor, the
             # strictest about where windows go. It refuses to run as root, so there it runs as
             # nobody, in a runtime directory of its own outside the session's; root still
             # reaches its sockets.
             compositor=$(mktemp -d /tmp/quorvane-compositor.XXXXXX)
             trap 'rm -rf "$root" "$compositor"' EXIT
             printf 'output * resolution 1280x800\nxwayland disable\n' >"$compositor/config"
             as=()
             if [ "$(id -u)" -eq 0 ]; then
               chown -R nobody: "$compositor"
               as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
             fi
             XDG_RUNTIME_DIR=$compositor WLR_BACKENDS=headless WLR_RENDERER=pixman \
               "${as[@]}" sway -c "$compositor/config" >"$root/sway.log" 2>&1 &
             sway=$!
             unset WAYLAND_DISPLAY SWAYSOCK
             for _ in $(seq 200); do
               for socket in "$compositor"/wayland-[0-9] "$compositor"/sway-ipc.*.sock; do
                 case $socket in
                   */wayland-[0-9]) [ -S "$socket" ] && export WAYLAND_DISPLAY=$socket ;;
                   *.sock) [ -S "$socket" ] && export SWAYSOCK=$socket ;;
                 esac
               done
               [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ] && swaymsg -t get_version >/dev/null 2>&1 && break
               kill -0 $sway 2>/dev/null || break
               sleep 0.05
             done
             if [ -z "${WAYLAND_DISPLAY:-}" ] || [ -z "${SWAYSOCK:-}" ]; then
               # Its log follows the line: sway says why better than we can.
               echo "session.sh: sway did not start" >&2
               cat "$root/sway.log" >&2
               kill $sway 2>/dev/null
               exit 2
             fi
             in_private_bus "$@"
             kill $sway 2>/dev/null
             wait $sway 2>/dev/null
             exit $status ;;
  *)         echo "session.sh: unknown display '$display'" >&2; exit 2 ;;
esac
