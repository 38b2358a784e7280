#!/usr/bin/env bash
# The sdl2 backend's presents and typing latency on a virtual X server of 2048 x 1152 (so that a
# 1920 x 1080 window fits): starts Xvfb on a free display, runs bench_ui_sdl_present there and
# stops the server by its pid. Build it first (a Release tree with -DVEXIL_BENCH=ON):
#   cmake --build build-release --target bench_ui_sdl_present && bench/ui_sdl_present.sh build-release
set -euo pipefail
build=${1:-build-release}
program="$build/bench/bench_ui_sdl_present"
[ -x "$program" ] || { echo "no $program (build the target bench_ui_sdl_present)" >&2; exit 1; }
command -v Xvfb > /dev/null || { echo "no Xvfb (tools/install-deps.sh installs it)" >&2; exit 1; }
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 2048x1152x24 -nolisten tcp -noreset 2> /dev/null &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null; wait "$xvfb" 2> /dev/null || true' EXIT
read -r -t 20 -u "$fd" display
DISPLAY=":$display" "$program"
