#!/usr/bin/env bash
# Starts the program with -o on the renderer's test scene, on the virtual X server that scripts/with-xvfb provides, with the
# Vulkan validation layer switched on in its settings, and checks that the camera pane shows the scene: the
# picture holds at least 500 pixels of the cube's lit colour below the ribbon, no validation message appears, and
# closing the window ends the program with 0. Keeps the picture.
# Usage (under scripts/with-xvfb): camera-pane-3d-xvfb.sh <KALTOWorkbench> <kalto-write-vulkan-scene> <kalto-close-window>
#                         <screenshot.png>
set -euo pipefail

program=$1
writer=$2
closer=$3
screenshot=$4
title="KALTO Workbench: Vulkan Test Scene"

name=camera-pane-3d
# shellcheck source=xvfb-sandbox.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-sandbox.sh"
command -v pnmtoplainpnm >/dev/null || fail "pnmtoplainpnm is missing (netpbm)"
printf 'viewport_options-use_vulkan_debug_layers=T\n' >> "$settings/user_settings.ini"

# In a folder of its own name, as the program saves projects: a loose project file opens as a new, unsaved
# project there.
project="$sandbox/projects/Vulkan Test Scene/Vulkan Test Scene.kto"
mkdir -p "$(dirname "$project")"
"$writer" "$project" || fail "the project writer failed"

# Pixels of the cube's colour (200, 80, 40) times a light factor (0.35 to 1: the pane's own camera has the
# turning default light), below the ribbon.
cube_pixels() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtoplainpnm | awk '
    NR == 2 { width = $1; next }
    NR <= 3 { next }
    { for (i = 1; i <= NF; i += 3) {
        p = n++; y = int(p / width)
        r = $i; g = $(i + 1); b = $(i + 2)
        if (y > 400 && r > 60 && r > 2.2 * g && r < 2.8 * g && g > 1.6 * b && g < 2.4 * b) c++ } }
    END { print c + 0 }'
}

log=$sandbox/program.log
start=$(date +%s%N)
VK_LOADER_DEBUG=error "$program" -o "$project" > "$log" 2>&1 &
pid=$!
wait_for_window "$title" "the program ended before showing the project"
echo "$name: window $window after $(( ($(date +%s%N) - start) / 1000000 )) ms"
"$closer" --place "$window" || fail "could not move the window"

count=0
for _ in $(seq 1 120); do
  count=$(cube_pixels)
  [ "$count" -ge 500 ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended while showing the project"; }
  sleep 0.5
done
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot"
echo "$name: $count pixels of the cube after $(( ($(date +%s%N) - start) / 1000000 )) ms"
[ "$count" -ge 500 ] || { cat "$log" >&2; fail "the camera pane shows fewer than 500 pixels of the cube"; }

"$closer" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_exit 100
if [ -z "$status" ] && has_window_named "Exit KALTO Workbench"; then
  # Only looked at, the project must not count as changed.
  cat "$log" >&2
  fail "closing asks to save the project, which was only looked at"
fi
[ -n "$status" ] || { cat "$log" >&2; fail "the program did not end within 10 s of the close request"; }
pid=""
[ "$status" -eq 0 ] || { cat "$log" >&2; fail "the program ended with $status"; }
# The program's log: no debug-report line (">: ") at the levels of warnings, errors and performance notes.
if grep -hP '\t(2|50|150)\t>: ' "$HOME"/Documents/KALTO/Logs/*/*.txt >&2; then
  fail "debug-report lines in the log"
fi
ls "$HOME"/Documents/KALTO/Logs/*/UI.txt >/dev/null 2>&1 || fail "the program wrote no log"
echo "$name: passed"
