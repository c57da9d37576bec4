#!/usr/bin/env bash
# Starts or stops the X server the window tests run on. Xvfb picks a free display itself
# (-displayfd) and the tests read its number from "<state>.display".
set -euo pipefail
action=$1
state=$2
case "$action" in
  start)
    rm -f "$state.display" "$state.pid"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$state.display" >/dev/null 2>&1 &
    echo $! >"$state.pid"
    for _ in $(seq 100); do
      [ -s "$state.display" ] && exit 0
      sleep 0.1
    done
    echo "Xvfb did not start" >&2
    exit 1
    ;;
  stop)
    if [ -f "$state.pid" ]; then
      kill "$(cat "$state.pid")" 2>/dev/null || true
      rm -f "$state.pid" "$state.display"
    fi
    ;;
esac
