#!/usr/bin/env bash
# Runs one road program (a program built on ReplaySupport) on the virtual X server that scripts/with-xvfb
# provides, under a window manager (openbox), in a fresh sandbox home whose first-run set-up is finished.
# The road program gets a work folder of its own (for the files it writes and reads) and the screenshot folder;
# it passes when it ends with status 0 after a line "<name>: passed".
# Usage (under scripts/with-xvfb): road-xvfb.sh <road program> <screenshot folder> [argument ...]
set -euo pipefail

program=$1
shots=$2
shift 2
name=$(basename "$program")
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"
command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps installs it)"

openbox --sm-disable >"$sandbox/openbox.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$pid" 2>/dev/null || { cat "$sandbox/openbox.log" >&2; fail "openbox ended"; }
  sleep 0.05
done

work=$sandbox/work
mkdir -p "$work" "$shots"
log=$sandbox/road.log
start=$(date +%s%N)
status=0
timeout 150 "$program" "$work" "$shots" "$@" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q ': passed$' "$log"; then
  grep -v 'propagateSizeHints\|QStandardPaths' "$log" >&2 || true
  fail "the road ended with $status"
fi
grep -v 'propagateSizeHints\|QStandardPaths' "$log" | grep -E "^[A-Za-z0-9_-]+: " || true
echo "$name: passed after $(( ($(date +%s%N) - start) / 1000000 )) ms"
