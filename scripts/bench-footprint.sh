#!/usr/bin/env bash
# What the tray app costs a desktop, measured in one run next to two bare Qt apps: a private
# session under Xvfb with a real tray host (trayer) and its own bus and keyring.
#   1. References: a bare Qt Widgets tray app (one icon) and a bare Qt Quick window drawn by the
#      software backend, each measured a few seconds after it showed; and the bare tray app
#      with the libraries our design fixes into the tray process at work (floor_tray.cpp), which
#      shows how much of the idle budget they take before any of Quorvane's own code.
#   2. The real app, a bundle installed from a Release build and signed in to the demo service:
#      idle once it has made its first refresh and its first release check, panel never
#      opened; with the panel open; a few seconds after the panel closed, and again later, once
#      the app has had the quiet while after which it drops the closed panel (a minute).
#   3. Click to first frame: a real click on the tray icon, timed until the panel's window is
#      mapped and until it has first drawn (tools/benchmarks/bench_x11.cpp says how); for the
#      first opening and for one after the panel was closed that long.
# Memory comes from /proc/PID/smaps_rollup: RSS, PSS (shared pages divided among the processes
# that map them) and private dirty (pages only this process has written: heap, stacks,
# relocated data). The figures to publish are the ratios, which hold across machines.
#   scripts/bench-footprint.sh [--after-close SECONDS]     (the later measure; default 70)
# Builds into ./build-footprint and installs the packages it needs (setup.sh --benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

settle=3
after_close=70
case "${1:-}" in
  --after-close)
    [[ "${2:-}" =~ ^[0-9]+$ ]] && [ "$2" -ge "$settle" ] ||
      { echo "bench-footprint: --after-close takes a number of seconds, $settle or more" >&2; exit 2; }
    after_close=$2 ;;
  "") ;;
  *) echo "usage: scripts/bench-footprint.sh [--after-close SECONDS]" >&2; exit 2 ;;
esac

build=$PWD/build-footprint
if [ -z "${QUORVANE_FOOTPRINT_SESSION:-}" ]; then
  bash scripts/setup.sh --benchmarks
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quorvane quorvane-demo-service \
    quorvane-bench-bare-tray quorvane-bench-floor-tray quorvane-bench-bare-quick quorvane-bench-x11
  QUORVANE_FOOTPRINT_SESSION=1 exec bash tests/session.sh xvfb bash scripts/bench-footprint.sh --after-close "$after_close"
fi

# From here on inside the private session, whose directories go with it.
x11=$build/tools/benchmarks/quorvane-bench-x11
work=$(mktemp -d)
bundle=$work/Quorvane.app
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

fail() {
  echo "bench-footprint: $*" >&2
  exit 1
}

# "RSS PSS PRIVATE-DIRTY" of a process, in KiB.
memory() {
  awk '/^Rss:/ { rss = $2 } /^Pss:/ { pss = $2 } /^Private_Dirty:/ { dirty = $2 }
       END { print rss, pss, dirty }' "/proc/$1/smaps_rollup"
}

stop() {
  kill "$1"
  wait "$1" 2>/dev/null || true
}

# How many requests for a path the demo service has answered.
requests() {
  curl --silent --fail "$base/control/requests" | { grep -o "\"path\":\"$1\"" || true; } | wc -l
}

# Waits for a request for the path beyond the count given; the release check comes 30 s after start.
await_request() {
  for _ in $(seq 900); do
    [ "$(requests "$1")" -gt "$2" ] && return
    sleep 0.1
  done
  fail "the app never asked for $1"
}

service=$build/tools/demo-service/quorvane-demo-service
"$service" --scenario lively >"$work/demo-address" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/demo-address" ] && break
  sleep 0.1
done
base=$(head -n 1 "$work/demo-address")
[ -n "$base" ] || fail "the demo service did not start"

# The bundle as the build installs it, with whatever lies beside bin/; configured for the demo.
cmake --install "$build" --prefix "$bundle" >/dev/null
# Written back to the disk first: pages of a file not yet written count as the process's private
# dirty memory, where an installed app's are clean.
sync
cat >"$bundle/share/quorvane/config.json" <<EOF
{
  "clientId": "quorvane-demo",
  "apiScope": "api://quorvane-demo/status.read",
  "baseURL": "$base",
  "authority": "$base"
}
EOF

trayer --edge top --align right --widthtype request --height 32 --expand true \
       --SetDockType true --transparent false 2>/dev/null &
pids+=($!)
"$x11" tray

# Starts a reference app, waits for its tray icon or window (icon|window), lets it settle and
# stores its memory in the named variable.
measure_reference() {
  local program=$1 shows=$2 result=$3 pid
  "$build/tools/benchmarks/$program" &
  pid=$!
  pids+=("$pid")
  "$x11" "$shows" "$pid"
  sleep "$settle"
  printf -v "$result" '%s' "$(memory "$pid")"
  stop "$pid"
}

measure_reference quorvane-bench-bare-tray icon bare_tray
measure_reference quorvane-bench-bare-quick window bare_quick

# The bare tray app with the libraries our design fixes at work: measured once its request ended.
"$build/tools/benchmarks/quorvane-bench-floor-tray" "$base/" >"$work/floor-ready" &
pid=$!
pids+=("$pid")
"$x11" icon "$pid"
for _ in $(seq 100); do
  grep -q ready "$work/floor-ready" && break
  sleep 0.1
done
grep -q ready "$work/floor-ready" || fail "the floor tray app never finished its request"
sleep "$settle"
floor_tray=$(memory "$pid")
stop "$pid"

BROWSER=$PWD/tools/stand-in-browser "$bundle/bin/quorvane" sign-in >/dev/null
status_before=$(requests /api/v1/status)
downloads_before=$(requests /api/v1/downloads)
"$bundle/bin/quorvane" &
pid=$!
pids+=("$pid")
"$x11" icon "$pid"
await_request /api/v1/status "$status_before"
await_request /api/v1/downloads "$downloads_before"
sleep "$settle"
idle=$(memory "$pid")

frames=$("$x11" open "$pid")
read -r first_mapped first_frame <<<"$frames"
sleep "$settle"
open=$(memory "$pid")
"$x11" close "$pid"
sleep "$settle"
just_closed=$(memory "$pid")
sleep "$((after_close - settle))"
closed=$(memory "$pid")

frames=$("$x11" open "$pid")
read -r again_mapped again_frame <<<"$frames"
# A second click on the icon this soon would be a double click, which leaves the panel alone.
sleep "$settle"
"$x11" close "$pid"

qt=$(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo unknown)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
system=$(. /etc/os-release && echo "$PRETTY_NAME")
echo "Footprint of Quorvane, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "$cpu, $(nproc) threads, $system, kernel $(uname -r), Qt $qt, Xvfb and trayer"
echo
awk -v after="$after_close" \
    -v bare_tray="$bare_tray" -v floor_tray="$floor_tray" -v bare_quick="$bare_quick" -v idle="$idle" -v open="$open" \
    -v settle="$settle" -v just_closed="$just_closed" -v closed="$closed" '
  function mb(kib) { return sprintf("%.1f MB", kib / 1024) }
  function row(label, figures,   f) {
    split(figures, f, " ")
    printf "%-44s %10s %10s %14s\n", label, mb(f[1]), mb(f[2]), mb(f[3])
  }
  function ratio(label, over, under, budget,   a, b) {
    split(over, a, " "); split(under, b, " ")
    printf "%-44s %10.2f %10.2f %14.2f   %s\n", label, a[1] / b[1], a[2] / b[2], a[3] / b[3], budget
  }
  function difference(label, later, earlier, budget,   a, b) {
    split(later, a, " "); split(earlier, b, " ")
    printf "%-44s %+7.1f MB %+7.1f MB %+11.1f MB   %s\n", label, (a[1] - b[1]) / 1024, (a[2] - b[2]) / 1024,
           (a[3] - b[3]) / 1024, budget
  }
  BEGIN {
    printf "%-44s %10s %10s %14s\n", "", "RSS", "PSS", "private dirty"
    row("bare Qt Widgets tray app", bare_tray)
    row("bare tray app with our libraries at work", floor_tray)
    row("bare Qt Quick window, software backend", bare_quick)
    row("Quorvane idle, panel never opened", idle)
    row("Quorvane with the panel open", open)
    row("Quorvane " settle " s after the panel closed", just_closed)
    row("Quorvane " after " s after the panel closed", closed)
    print ""
    ratio("idle / bare tray app", idle, bare_tray, "budget: RSS <= 1.2")
    ratio("with our libraries / bare tray app", floor_tray, bare_tray, "what they take of the idle budget")
    ratio("panel open / bare Quick window", open, bare_quick, "budget: RSS <= 1.1")
    difference(after " s after close - idle", closed, idle, "budget: RSS within 3 MB")
  }'
echo
printf 'Click to panel mapped and to first frame: first opening %.0f ms and %.0f ms,\n' "$first_mapped" "$first_frame"
printf 'again after %s s closed %.0f ms and %.0f ms.\n' "$after_close" "$again_mapped" "$again_frame"
