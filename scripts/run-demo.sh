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

# The demo runs a copy of this build installed as a bundle of its own and signed under the
# build's local release anchor (build/local-release, made at build time); the demo service offers
# a signed build of the same code one version higher, so "Install update" in the panel (or
# `quorvane update --install`) really swaps it in.
service=$PWD/build/tools/demo-service/quorvane-demo-service
release_tool=$PWD/build/tools/quorvane-release/quorvane-release
built=$PWD/build/local-release/bundle
bundle=$private/installed/Quorvane.app

start_service() {
  "$service" --scenario lively "$@" >"$private/demo-address" &
  demo_pid=$!
  for _ in $(seq 100); do
    [ -s "$private/demo-address" ] && break
    kill -0 "$demo_pid" 2>/dev/null || { echo "run-demo: the demo service did not start" >&2; exit 1; }
    sleep 0.1
  done
  base=$(head -n 1 "$private/demo-address")
  [ -n "$base" ] || { echo "run-demo: the demo service printed no address" >&2; exit 1; }
}

stop_service() {
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  demo_pid=
  rm -f "$private/demo-address"
}

# A bundle of the build at a version, configured for the demo service and signed by the demo team.
lay_out() {
  local dir=$1 version=$2
  mkdir -p "$dir/bin" "$dir/lib/quorvane" "$dir/share/quorvane"
  cp "$built/bin/quorvane" "$dir/bin/quorvane"
  cp "$built/lib/quorvane/libquorvane-panel.so" "$dir/lib/quorvane/"
  sed "s/\"version\": \".*\"/\"version\": \"$version\"/" "$built/share/quorvane/bundle.json" \
    >"$dir/share/quorvane/bundle.json"
  cat >"$dir/share/quorvane/config.json" <<EOF
{
  "clientId": "quorvane-demo",
  "apiScope": "api://quorvane-demo/status.read",
  "baseURL": "$base",
  "authority": "$base"
}
EOF
  "$release_tool" sign "$private/team.key" "$private/team.cert" "$dir"
}

# The release's configuration names the service's address, so the service is started once to
# find a free port and then again on that port with the release.
start_service
port=${base##*:}
stop_service

version=$(sed -n 's/.*"version": "\(.*\)".*/\1/p' "$built/share/quorvane/bundle.json")
next_version=$version.1
"$release_tool" team "$PWD/build/local-release/anchor.key" DEMO "$private/team.key" "$private/team.cert"
lay_out "$private/next/Quorvane.app" "$next_version"
"$release_tool" pack "$private/next/Quorvane.app" "$private/update.tar.gz" >/dev/null
lay_out "$bundle" "$version"

start_service --port "$port" --release-archive "$private/update.tar.gz" --release-version "$next_version"

echo "Demo service at $base, offering Quorvane $next_version"
echo "Quorvane $version installed in $bundle"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bundle/bin/quorvane"
else
  export BROWSER=$PWD/tools/stand-in-browser
  "$bundle/bin/quorvane" sign-in
  "$bundle/bin/quorvane" update --install
  "$bundle/bin/quorvane" --version
  "$bundle/bin/quorvane" status --watch
fi
