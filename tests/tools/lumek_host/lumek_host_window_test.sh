#!/usr/bin/env bash
# lumek_host_window_test.sh LUMEK_HOST: under an X server (run-xvfb.sh) with
# openbox as its window manager (SDL's fullscreen requests go through one),
# walks the Video settings in the example host by keyboard (xdotool) and
# reads the window back from the X server: Borderless and Fullscreen cover
# the screen (_NET_WM_STATE_FULLSCREEN, xwininfo), an exclusive display mode
# switches the screen's own mode (xrandr), Windowed gives the window its size
# back, and a chosen render resolution letterboxes the page inside it. Each
# applied value is checked in the saved settings file.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-window.XXXXXX")
pid=
wm=
trap 'for p in $pid $wm; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
tag=lumek_host_window_test
host_args=(--window 640x320 --render 640x320)
source "$(dirname "${BASH_SOURCE[0]}")/page_pictures.sh"

# A second display mode for exclusive fullscreen to switch to; no key
# repeats from the server when a loaded machine delays a key's release.
xrandr --newmode 1280x720 74.25 1280 1390 1430 1650 720 725 730 750
xrandr --addmode screen 1280x720
xset r off
openbox --sm-disable >"$dir/wm.txt" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$dir/wm.txt")"

file="$dir/data/settings_profiles/top_level_game_settings.lisp"
mkdir -p "$dir/data/settings_profiles"
cat >"$file" <<'LISP'
(top_level_game_settings
  (values
    (key "lumek.video.window_mode" "windowed")
    (key "lumek.video.window_resolution" "640x320")
    (key "lumek.video.render_resolution" "640x320")
  )
)
LISP

stored() { sed -n "s/^ *(key \"lumek.video.$1\" \"\(.*\)\")$/\1/p" "$file"; }
wait_stored() { # key value
  for _ in $(seq 50); do
    [ "$(stored "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 is '$(stored "$1")', not '$2'"
}
# "W H X Y fullscreen|-" of the host's window as the X server has it; the
# screen's size as xrandr has it.
window_state() {
  local info
  info=$(xwininfo -id "$win")
  local w h x y fs=-
  w=$(sed -n 's/^ *Width: //p' <<<"$info")
  h=$(sed -n 's/^ *Height: //p' <<<"$info")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN && fs=fullscreen
  echo "$w $h $fs"
  [ "$fs" = - ] || [ "$x $y" = "0 0" ] || echo "at $x,$y"
}
screen_size() { xrandr | sed -n '1s/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
expect_window() { # "W H fullscreen|-" screen
  local now
  for _ in $(seq 50); do
    now=$(window_state)
    [ "$now" = "$1" ] && [ "$(screen_size)" = "$2" ] && return 0
    sleep 0.1
  done
  fail "window is '$now' on $(screen_size), not '$1' on $2"
}

start --page 0x80000
main_menu_settings
wait_item "500 Video"
key Return
wait_item "400 Video"
wait_item "500 Display Mode"
wait_focus 500
expect_window "640 320 -" 1920x1200

# Display Mode: "Windowed" stepped left is "Borderless", applied by Return.
key Left
wait_stored window_mode borderless
key Return
expect_window "1920 1200 fullscreen" 1920x1200

# "Fullscreen" on the desktop's mode, then its display mode stepped to the
# added 1280 x 720 one and applied: the screen itself changes mode.
key Left
wait_stored window_mode fullscreen
key Return
expect_window "1920 1200 fullscreen" 1920x1200
for f in 501 502 503; do
  key Down
  wait_focus $f
done
for _ in 1 2 3 4; do
  [[ "$(stored fullscreen_display_mode)" == 1280x720* ]] && break
  key Right
  sleep 0.2
done
[[ "$(stored fullscreen_display_mode)" == 1280x720* ]] || fail "no 1280x720 mode: $(stored fullscreen_display_mode)"
key Return
expect_window "1280 720 fullscreen" 1280x720

# "Windowed": the stored size back on the desktop's mode.
for f in 502 501 500; do
  key Up
  wait_focus $f
done
key Left
wait_stored window_mode windowed
key Return
expect_window "640 320 -" 1920x1200

# Render Resolution found by search, stepped to a listed size and applied:
# the page is drawn at that size and fitted into the window between bars.
key Up
wait_focus 402
key Return
type_text "render res"
key Return
wait_item "401 3 items"
wait_item "501 Render Resolution"
key Down
wait_focus 500
key Down
wait_focus 501
shot same
key Right
key Return
res=$(stored render_resolution)
[ "$res" != 640x320 ] || fail "render resolution not stepped"
# The left bar's width: the first column of the top row in the page's
# background colour; the page is res's aspect at the window's height.
bar() { convert "$dir/$1.png" -crop 640x1+0+0 txt:- | awk -F'[,:]' '!n && /srgb\(30,30,45\)/ { print $1; n = 1 }'; }
[ "$(bar same)" = 0 ] || fail "the unchanged page has a $(bar same) pixel bar"
want=$(awk -v r="$res" 'BEGIN { split(r, s, "x"); printf "%.1f", (640 - s[1] / s[2] * 320) / 2 }')
for _ in $(seq 30); do
  shot fitted
  got=$(bar fitted)
  awk -v g="$got" -v w="$want" 'BEGIN { exit !(g - w <= 1 && w - g <= 1) }' && break
  sleep 0.1
done
awk -v g="$got" -v w="$want" 'BEGIN { exit !(g - w <= 1 && w - g <= 1) }' ||
  fail "a $res page has a $got pixel bar, not $want"
stop
echo "lumek_host_window_test: ok"
