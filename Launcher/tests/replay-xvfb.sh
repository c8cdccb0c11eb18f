#!/usr/bin/env bash
# Replays the program as a new user meets it, on the virtual X server that scripts/with-xvfb provides, under a
# window manager (openbox) in a fresh home: the first run saves a new project with a workflow it ran and quits, the
# second start opens it with --open, saves it with Ctrl+S and closes without a question; a third goes to tablet
# mode and back with views added there. The replay program
# checks every step from inside and keeps its pictures in the screenshot folder.
# Usage (under scripts/with-xvfb): replay-xvfb.sh <kalto-replay> <screenshot folder>
set -euo pipefail

replay=$1
shots=$2
fail() {
  echo "replay-xvfb: $*" >&2
  exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under scripts/with-xvfb"
command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps installs it)"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/kalto-replay-XXXXXX")
wm=""
cleanup() {
  if [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null; then
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  fi
  rm -rf "$sandbox"
}
trap cleanup EXIT

export HOME=$sandbox/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$sandbox/run TMPDIR=$sandbox/tmp
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The window manager first: it announces itself on the root window once it manages windows.
openbox --sm-disable >"$sandbox/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || { cat "$sandbox/openbox.log" >&2; fail "openbox ended"; }
  sleep 0.05
done

run() {
  local log=$sandbox/$1.log status=0
  timeout 90 "$replay" "$@" "$shots" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^replay: passed' "$log"; then
    grep -v 'propagateSizeHints\|QStandardPaths' "$log" >&2 || true
    fail "$1 ended with $status"
  fi
  echo "replay-xvfb: $1 passed"
}

run first "$HOME"
project=$(find "$HOME" -name '*.kto' -not -path '*/.*' | head -1)
[ -n "$project" ] || fail "the first run saved no project"
run open "$project"
run tablet "$HOME"
echo "replay-xvfb: passed"
