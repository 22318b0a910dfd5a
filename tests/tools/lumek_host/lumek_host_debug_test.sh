#!/usr/bin/env bash
# lumek_host_debug_test.sh LUMEK_HOST LAYOUTS_DUMP LAYOUTS_READ_SCM GOLDEN_DIR:
# under an X server (run-xvfb.sh), drives `lumek_host --debug` with xdotool.
#  - F2 before F10 changes nothing; F10 shows the bar, F2/F3/F4 the windows,
#    F9 hides the bar and leaves the Binds window: each picture against its
#    reviewed golden PNG (SDL's software renderer draws them exactly);
#  - Ctrl+L, a drag of an object and Ctrl+S leave the object at the snapped
#    place in ui_layouts/layouts.lisp, which the project's reader and guile's
#    read take identically; the status says "Layout saved";
#  - Delete and the arrows typed into the editor's "Label" field leave the
#    objects alone;
#  - Ctrl+S with ui_layouts a regular file says "Failed to save layout".
# LUMEK_GOLDEN_UPDATE=1 writes the pictures into GOLDEN_DIR instead.
set -euo pipefail
host=$1 dump=$2 reader=$3 golden=$4
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-host-debug.XXXXXX")
pid=
trap 'rc=$?; [ -n "$pid" ] && kill "$pid" 2>/dev/null; [ $rc = 0 ] || tail -30 "$dir/err.txt"; rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  mkdir -p "${TMPDIR:-/tmp}/lumek-host-debug-kept" && cp "$dir"/*.png "${TMPDIR:-/tmp}/lumek-host-debug-kept/" 2>/dev/null || true
  echo "--- host output:"; cat "$dir/out.txt"; echo "--- host errors:"; tail -20 "$dir/err.txt"
  exit 1
}

data=$dir/data
mkdir -p "$data/ui_layouts"
cat >"$data/ui_layouts/layouts.lisp" <<'LISP'
(ui_layouts
  (layout (id 1) (label "host") (resolution (width 640) (height 480)) (form_factor desktop)
    (objects
      (object (id 1) (label "a") (x 0.6) (y 0.1) (w 0.2) (h 0.2))
      (object (id 2) (label "b") (x 0.05) (y 0.6) (w 0.3) (h 0.3)))))
LISP

SDL_RENDER_DRIVER=software "$host" --window 1280x720 --render 640x480 --data-root "$data" --debug \
  >"$dir/out.txt" 2>"$dir/err.txt" &
pid=$!
# Until the window shows its first frames (the video may make its window
# more than once while starting, and a search that meets the window going
# away fails: it is asked again).
win=
for _ in $(seq 150); do
  win=$(xdotool search --name '^lumek host$' 2>/dev/null | tail -1) || true
  if [ -n "$win" ] && xwd -id "$win" -silent 2>/dev/null | convert xwd:- "$dir/start.png" 2>/dev/null &&
    [ "$(convert "$dir/start.png" -format '%[fx:maxima>0.1]' info:)" = 1 ]; then
    break
  fi
  sleep 0.1
done
sleep 0.5
# The real pointer, in window pixels: Dear ImGui reads the server's pointer,
# which events sent to the window alone do not move.
eval "$(xdotool getwindowgeometry --shell "$win")"
move() { xdotool mousemove --sync $((X + $1)) $((Y + $2)); }
# Away from every window, and off the render target: no hover, no marker.
move 1275 715
sleep 0.5

# A short press: held past Dear ImGui's repeat delay (0.275 s) a key repeats.
key() {
  xdotool keydown --window "$win" "$1"
  sleep 0.03
  xdotool keyup --window "$win" "$1"
  sleep 0.4
}
shot() { xwd -id "$win" -silent | convert xwd:- -alpha off "$dir/$1.png"; }
same() { [ "$(compare -metric AE "$1" "$2" /dev/null 2>&1 || true)" = 0 ]; }
check_golden() {
  shot "$1"
  if [ "${LUMEK_GOLDEN_UPDATE:-0}" = 1 ]; then
    cp "$dir/$1.png" "$golden/$1.png"
  elif ! same "$dir/$1.png" "$golden/$1.png"; then
    cp "$dir/$1.png" "${TMPDIR:-/tmp}/lumek-host-debug-$1.png"
    fail "$1 differs from its golden picture (capture kept as ${TMPDIR:-/tmp}/lumek-host-debug-$1.png)"
  fi
}
status_seen() {
  for _ in $(seq 50); do grep -qx "status $1" "$dir/out.txt" && return 0; sleep 0.1; done
  return 1
}

shot plain
key F2
shot after_f2
same "$dir/plain.png" "$dir/after_f2.png" || fail "F2 before F10 changed the picture"
key F10
check_golden bar
key F2
check_golden binds
key F3
check_golden layouts
key F4
check_golden video
key F4
key F3
key F9
check_golden binds_nobar
key F10
shot all_off
same "$dir/plain.png" "$dir/all_off.png" || fail "F10 did not switch everything off"

# The editor: drag object 1 from its centre by (115, 58) window pixels.
key ctrl+l
status_seen "Layout editor activated" || fail "no 'Layout editor activated'"
move 832 144
sleep 0.3
xdotool mousedown 1
sleep 0.3
for step in 1 2 3 4 5; do
  move $((832 + 23 * step)) $((144 + 58 * step / 5))
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
sleep 0.4
key ctrl+s
status_seen "Layout saved" || fail "no 'Layout saved'"

# Where the drag must leave it: the view is (160, 0, 960, 720); no guide
# lies within 0.01 of the moved box's edges, so the 0.2 grid decides, then
# the box stays inside the view.
expected=$(python3 - <<'PY'
x0, y0, w, h = 0.6, 0.1, 0.2, 0.2
dx, dy = 115 / 960, 58 / 720
def grid(v, g=0.2):
    n = v / g
    return (int(n + 0.5) if n >= 0 else -int(-n + 0.5)) * g
def inside(p, size):
    return 0.0 if p < 0 else min(p, max(1 - size, 0))
print('object 1 "a" %.6f %.6f %.6f %.6f' % (inside(grid(x0 + dx), w), inside(grid(y0 + dy), h), w, h))
PY
)
file=$data/ui_layouts/layouts.lisp
"$dump" "$file" >"$dir/ours.txt" || fail "the project's reader refused the saved file"
guile-3.0 --no-auto-compile "$reader" "$file" >"$dir/guile.txt" 2>"$dir/guile.err" ||
  { cat "$dir/guile.err"; fail "guile could not read the saved file"; }
diff -u "$dir/ours.txt" "$dir/guile.txt" || fail "guile and the project's reader read the file differently"
grep -qxF "$expected" "$dir/ours.txt" || { cat "$dir/ours.txt"; fail "no '$expected' in the saved file"; }

# Typing into the selected object's "Label" field edits the text only.
cp "$dir/ours.txt" "$dir/before_typing.txt"
move 120 548  # the "Label" field
sleep 0.2
xdotool click 1
sleep 0.4
# (Up and Down would leave the one-line field for the next widget.)
for k in Delete Right Left ctrl+z; do key "$k"; done
key ctrl+s
sleep 0.3
"$dump" "$file" >"$dir/typed.txt" || fail "the project's reader refused the file saved after typing"
[ "$(grep -c '^object' "$dir/typed.txt")" = 2 ] || { cat "$dir/typed.txt"; fail "Delete in the Label field removed objects"; }
grep -qxF "$expected" <(sed 's/^object 1 "[^"]*"/object 1 "a"/' "$dir/typed.txt") ||
  { cat "$dir/typed.txt"; fail "the arrows in the Label field moved the object"; }

# A save that cannot write: ui_layouts is a regular file.
rm -rf "$data/ui_layouts"
echo "not a folder" >"$data/ui_layouts"
key ctrl+s
status_seen "Failed to save layout" || fail "no 'Failed to save layout'"
[ "$(cat "$data/ui_layouts")" = "not a folder" ] || fail "the failed save changed ui_layouts"

kill -TERM "$pid"
wait "$pid" || true
pid=
echo "lumek_host --debug: bar, windows, editor drag and save as expected"
