# Shared by the scripts that start the program on a virtual X server: checks the picture tools and the display, and
# makes a sandbox home whose set-up is finished. Sourced after the script has set `name` (its message prefix);
# sets `sandbox`, `settings` and `pid` (the program's, killed on exit with the sandbox removed).

fail() {
  echo "$name: $*" >&2
  exit 1
}

for tool in xwininfo xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under scripts/with-xvfb"

# The scripts run with `set -euo pipefail`, so nothing here may fail for a window that comes or goes: xwininfo
# stops with an X error when a window it walks to is destroyed meanwhile (common while the program starts),
# which only means "look again", and a reader that stops early must not make the writer fail either.

# Ids of the shown top-level windows whose quoted name begins with $1 (end it with '":' for the exact name).
shown_windows() {
  local tree info id
  tree=$(xwininfo -root -tree 2>/dev/null) || true
  for id in $(awk -v t="\"$1" 'index($0, t) { print $1 }' <<<"$tree"); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    if [[ $info == *"Map State: IsViewable"* ]]; then echo "$id"; fi
  done
  return 0
}

# The first of them, or nothing.
first_shown_window() {
  local ids
  ids=$(shown_windows "$1")
  echo "${ids%%$'\n'*}"
}

# Whether a window of exactly that name exists, shown or not.
has_window_named() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || true
  [[ $tree == *"\"$1\":"* ]]
}

# Waits up to 60 s for the program ($pid, output in $log) to show a window whose name begins with $1 (as
# shown_windows takes it) and sets `window`; fails with $2 when the program ends first.
wait_for_window() {
  local _
  window=""
  for _ in $(seq 1 600); do
    window=$(first_shown_window "$1")
    [ -n "$window" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$2"; }
    sleep 0.1
  done
  cat "$log" >&2
  xwininfo -root -tree 2>/dev/null | grep -i kalto >&2 || true
  fail "no window \"$title\" within 60 s"
}

# Waits up to the given tenths of a second for the program ($pid) to end; sets `status` to its exit status, or
# leaves it empty when it still runs.
wait_for_exit() {
  status=""
  local _
  for _ in $(seq 1 "$1"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e
      wait "$pid"
      status=$?
      set -e
      return 0
    fi
    sleep 0.1
  done
  return 0
}

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/kalto-$name-XXXXXX")
pid=""
wizard_closer=""
cleanup() {
  if [ -n "$wizard_closer" ] && kill -0 "$wizard_closer" 2>/dev/null; then kill "$wizard_closer" 2>/dev/null || true; fi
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

# The build tools show their "Developer" page in the first-run wizard at every start, over the main window. The
# wizard is closed the way a window manager does as soon as it shows (once), with the window closer built beside
# the program, so that the scripts deal with the main window alone. Its touch file tells that it was closed.
wizard_closed=$sandbox/wizard-closed
if [ -n "${program:-}" ] && [ -x "$(dirname "$program")/kalto-close-window" ]; then
  (
    for _ in $(seq 1 900); do
      tree=$(xwininfo -root -tree 2>/dev/null) || true
      wizard=$(awk '/"Developer": \("KALTOWorkbench"/ { print $1; exit }' <<<"$tree")
      if [ -n "$wizard" ]; then
        "$(dirname "$program")/kalto-close-window" "$wizard" >/dev/null 2>&1 && touch "$wizard_closed"
        exit 0
      fi
      sleep 0.1
    done
  ) &
  wizard_closer=$!
fi
