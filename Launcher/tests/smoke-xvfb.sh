#!/usr/bin/env bash
# Starts the program on the virtual X server that scripts/with-xvfb provides, in a sandbox whose set-up is finished, and
# checks: the main window appears, a second start leaves one window, closing the window the way a window
# manager does ends the program with 0 and a proper shutdown. Keeps a picture of the screen.
# Usage (under scripts/with-xvfb): smoke-xvfb.sh <KALTOWorkbench> <kalto-close-window> <screenshot.png>
set -euo pipefail

program=$1
closer=$2
screenshot=$3
title="KALTO Workbench"

name=smoke
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"

log=$sandbox/program.log
start=$(date +%s%N)
"$program" > "$log" 2>&1 &
pid=$!
wait_for_window "$title\":" "the program ended before showing its window"
echo "smoke: window $window after $(( ($(date +%s%N) - start) / 1000000 )) ms"

# Placed as a window manager would place it; let it draw, then keep a picture of the screen.
"$closer" --place "$window" || fail "could not move the window"
sleep 2
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot"
[ -s "$screenshot" ] || fail "no screenshot written"

# A second start without arguments hands over to the first and ends.
second_start=$(date +%s%N)
timeout 10 "$program" >> "$log" 2>&1 || fail "the second start ended with $?"
elapsed_ms=$(( ($(date +%s%N) - second_start) / 1000000 ))
[ "$elapsed_ms" -le 2000 ] || fail "the second start took ${elapsed_ms} ms"
sleep 0.5
count=$(shown_windows "$title\":" | wc -l)
[ "$count" -eq 1 ] || fail "$count windows \"$title\" after the second start"

# Closing the window as a window manager does runs the exit flow.
"$closer" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_exit 50
[ -n "$status" ] || { cat "$log" >&2; fail "the program did not end within 5 s of the close request"; }
pid=""
[ "$status" -eq 0 ] || { cat "$log" >&2; fail "the program ended with $status"; }
grep -q '^application_settings-proper_shutdown=T' "$settings/user_settings.ini" ||
  fail "user_settings.ini records no proper shutdown"
# Every icon the window asked for was found: Qt warns of each null pixmap it was handed to scale.
if grep -q 'null pixmap' "$log"; then
  grep 'null pixmap' "$log" >&2
  fail "the program drew a missing icon"
fi
# The unit settings go where the other settings go, none under a folder of the unnamed application.
[ -s "$settings/application_units.ini" ] || fail "application_units.ini is not beside user_settings.ini"
[ ! -e "$XDG_DATA_HOME/KALTO/Unnamed" ] || fail "settings were written under KALTO/Unnamed/"
echo "smoke: passed"
