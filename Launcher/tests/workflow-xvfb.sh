#!/usr/bin/env bash
# Starts the program with --open on a project holding a workflow, on the virtual X server that scripts/with-xvfb provides, in
# a sandbox whose set-up is finished, and checks that the main window names the project. Keeps a picture of
# the window with the scene tree and the ribbon.
# The first-run wizard shows its Developer page at every start; the sandbox closes it (xvfb-sandbox.sh).
# Usage (under scripts/with-xvfb): workflow-xvfb.sh <KALTOWorkbench> <project.kto> <screenshot.png>
set -euo pipefail

program=$1
project=$2
screenshot=$3
title="KALTO Workbench: Workflow Site"

name=workflow-xvfb
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"

[ -s "$project" ] || fail "no project at $project (the BuildToolsWorkflowProject fixture writes it)"

log=$sandbox/program.log
"$program" --open "$project" > "$log" 2>&1 &
pid=$!
wait_for_window "$title" "the program ended before showing the project"
for _ in $(seq 1 100); do
  [ -e "$wizard_closed" ] && break
  sleep 0.1
done
[ -e "$wizard_closed" ] || fail "the wizard did not show the Developer page"
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended when the wizard closed"; }
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot"
[ -s "$screenshot" ] || fail "no screenshot written"
echo "workflow-xvfb: passed"
