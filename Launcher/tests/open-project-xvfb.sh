#!/usr/bin/env bash
# Starts the program with --open on a project file, on the X server that xvfb-run provides, in a sandbox
# whose set-up is finished, and checks that the main window names the project. Keeps a picture.
# Usage (under xvfb-run): open-project-xvfb.sh <KALTOWorkbench> <kalto-write-project> <screenshot.png>
set -euo pipefail

program=$1
writer=$2
screenshot=$3
title="KALTO Workbench: Xvfb Site"

fail() {
  echo "open-project: $*" >&2
  exit 1
}

for tool in xwininfo xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under xvfb-run"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/kalto-open-XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$sandbox"
}
trap cleanup EXIT

export HOME=$sandbox/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$sandbox/run TMPDIR=$sandbox/tmp
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
settings=$XDG_DATA_HOME/KALTO/KALTO_Workbench/user_settings
mkdir -p "$settings"
printf 'application_settings-has_finished_initial_setup=T\n' > "$settings/user_settings.ini"

project="$sandbox/projects/Xvfb Site.kto"
mkdir -p "$(dirname "$project")"
"$writer" "$project" "Xvfb Site" || fail "the project writer failed"

# Ids of the shown top-level windows whose title begins with the project's title.
windows() {
  xwininfo -root -tree 2>/dev/null | awk -v t="\"$title" 'index($0, t) { print $1 }' | while read -r id; do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then echo "$id"; fi
  done
}

log=$sandbox/program.log
start=$(date +%s%N)
"$program" --open "$project" > "$log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 600); do
  window=$(windows | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended before showing the project"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$log" >&2; xwininfo -root -tree | grep -i kalto >&2 || true; fail "no window \"$title\" within 60 s"; }
echo "open-project: window $window after $(( ($(date +%s%N) - start) / 1000000 )) ms"
sleep 1
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot"
[ -s "$screenshot" ] || fail "no screenshot written"
echo "open-project: passed"
