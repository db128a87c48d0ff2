#!/usr/bin/env bash
# Builds Quorvane and runs it against the demo service, which plays the monitoring service and
# the identity platform on loopback, so no account is needed.
#   With a desktop session: Quorvane appears in the tray; sign in from its panel.
#   Without one (a server, a container, CI): signs in through the stand-in browser and prints
#   the live panel in the terminal until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUORVANE_DEMO_PRIVATE_BUS:-}" ]; then
  bash scripts/build.sh
  # The refresh token goes to the secret store, which lives on the session bus. Without a bus
  # (a bare server) run inside a private one with its own keyring.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    export QUORVANE_DEMO_PRIVATE_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
  fi
fi

private=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-demo.XXXXXX")
demo_pid=
cleanup() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$private"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "${QUORVANE_DEMO_PRIVATE_BUS:-}" ]; then
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$private/run
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
  # The demo keyring is kept apart from any keyring files the user has; the password it reads
  # creates and unlocks it.
  mkdir -p "$private/keyrings"
  printf 'quorvane-demo' | XDG_DATA_HOME=$private/keyrings \
    gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
fi

bundle=$PWD/build/bundle
"$PWD/build/tools/demo-service/quorvane-demo-service" --port 0 --scenario lively >"$private/demo-address" &
demo_pid=$!
for _ in $(seq 100); do
  [ -s "$private/demo-address" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { echo "run-demo: the demo service did not start" >&2; exit 1; }
  sleep 0.1
done
base=$(head -n 1 "$private/demo-address")
[ -n "$base" ] || { echo "run-demo: the demo service printed no address" >&2; exit 1; }

mkdir -p "$bundle/share/quorvane"
cat >"$bundle/share/quorvane/config.json" <<EOF
{
  "clientId": "quorvane-demo",
  "apiScope": "api://quorvane-demo/status.read",
  "baseURL": "$base",
  "authority": "$base"
}
EOF
echo "Demo service at $base"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bundle/bin/quorvane"
else
  export BROWSER=$PWD/tools/stand-in-browser
  "$bundle/bin/quorvane" sign-in
  "$bundle/bin/quorvane" status --watch
fi
