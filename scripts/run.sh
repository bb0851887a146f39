#!/usr/bin/env bash
# Fresh machine -> dependencies, Release build, Ringlet on its built-in
# simulated line. Without a display, Ringlet runs under Xvfb with a window
# manager; a screenshot of the main window is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
RINGLET_DEPS_MINIMAL=1 bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGLET_TESTS=OFF -DRINGLET_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target ringlet ringlet-phone
bin=build-release/bin

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/ringlet"
fi

shot="${RINGLET_SCREENSHOT:-$PWD/ringlet-main-window.png}"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/ringlet-xvfb.$$ &
xvfb=$!
for _ in $(seq 50); do [ -s /tmp/ringlet-xvfb.$$ ] && break; sleep 0.1; done
export DISPLAY=":$(cat /tmp/ringlet-xvfb.$$)"
rm -f /tmp/ringlet-xvfb.$$
openbox >/dev/null 2>&1 &
wm=$!
"$bin/ringlet" &
app=$!
cleanup() {
  kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
# The main window once the window manager has mapped it (Qt also makes
# unmapped windows of the same name).
wid=""
for _ in $(seq 100); do
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Ringlet"/ {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then wid=$id; break; fi
  done
  [ -n "$wid" ] && break
  sleep 0.1
done
sleep 1
if [ -z "$wid" ] || ! xwd -silent -id "$wid" | convert xwd:- "$shot" 2>/dev/null; then
  xwd -silent -root | convert xwd:- "$shot"
fi
echo "Ringlet ran under Xvfb on $DISPLAY; main window saved to: $shot"
