#!/usr/bin/env bash
# Imports a LandXML surface into a new project through the program's own Import, on the virtual X server that
# scripts/with-xvfb provides, lets its 3D view (on the system's Vulkan driver) zoom to it and grabs the window.
# The driver checks the picture from inside: the surface covers a good share of the view, shaded.
# Usage (under scripts/with-xvfb): import-surface-xvfb.sh <kalto-import-surface> <screenshot.png>
set -euo pipefail

program=$1
screenshot=$2
name=import-surface
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"

mkdir -p "$sandbox/surveys" "$(dirname "$screenshot")"
log=$sandbox/program.log
start=$(date +%s%N)
status=0
timeout 90 "$program" "$sandbox/surveys/Hill.xml" "$screenshot" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^import-surface: passed' "$log"; then
  grep -v 'propagateSizeHints\|QStandardPaths' "$log" >&2 || true
  fail "the program ended with $status"
fi
grep '^import-surface: the surface' "$log"
echo "$name: passed after $(( ($(date +%s%N) - start) / 1000000 )) ms"
