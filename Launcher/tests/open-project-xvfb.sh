#!/usr/bin/env bash
# Starts the program with --open on a project file, on the virtual X server that scripts/with-xvfb provides, in a sandbox
# whose set-up is finished, and checks that the main window names the project. Keeps a picture.
# Usage (under scripts/with-xvfb): open-project-xvfb.sh <KALTOWorkbench> <kalto-write-project> <screenshot.png>
set -euo pipefail

program=$1
writer=$2
screenshot=$3
title="KALTO Workbench: Xvfb Site"

name=open-project
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"

project="$sandbox/projects/Xvfb Site.kto"
mkdir -p "$(dirname "$project")"
"$writer" "$project" "Xvfb Site" || fail "the project writer failed"

log=$sandbox/program.log
start=$(date +%s%N)
"$program" --open "$project" > "$log" 2>&1 &
pid=$!
wait_for_window "$title" "the program ended before showing the project"
echo "open-project: window $window after $(( ($(date +%s%N) - start) / 1000000 )) ms"
sleep 1
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot"
[ -s "$screenshot" ] || fail "no screenshot written"
echo "open-project: passed"
