#!/usr/bin/env bash
# lumek_host_menu_test.sh LUMEK_HOST: under an X server (run-xvfb.sh), opens
# the Main Menu in the example host over a layout this script writes, checks
# its picture against ImageMagick's drawing of the same boxes (no font, so no
# text; the eased markers masked), moves the focus with Down, and with a
# virtual pad's D-pad, and checks that the markers followed it, types into
# the test page's text field and posts nine notices.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-menu.XXXXXX")
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
tag=lumek_host_menu_test
host_args=()
source "$(dirname "${BASH_SOURCE[0]}")/page_pictures.sh"

# Layout 4 in 128ths of 1280 x 640: the title, six rows of 640 x 40 from
# (320, 160), 80 apart, and Back.
mkdir -p "$dir/data/ui_layouts"
{
  echo '(ui_layouts'
  echo '  (layout (id 4) (label "menus") (resolution (width 1280) (height 640)) (form_factor desktop)'
  echo '    (objects'
  place 401 32 16 64 8
  for k in 0 1 2 3 4 5; do place $((420 + k)) 32 $((32 + 16 * k)) 64 8; done
  place 430 8 112 16 8
  echo ')))'
} >"$dir/data/ui_layouts/layouts.lisp"

last_line() { grep "^$1" "$dir/out.txt" | tail -1; }
# Whether a region holds anything but the target's colour.
marked() { # picture x y w h
  [ "$(convert "$1" -crop "$4x$5+$2+$3" +repage -fill black -opaque 'rgb(30,30,45)' -format '%[fx:maxima>0]' info:)" = 1 ]
}
# The Main Menu's three buttons on rows 420 to 422, one focused.
menu_items() { # focused slot
  local s
  for s in 420 421 422; do
    if [ "$s" = "$1" ]; then item $s $T focus; else item $s $T; fi
  done
}

# --- The Main Menu, then Down to Settings.
start --page 0x80000
shot main
grep -qx 'focus 101' "$dir/out.txt" || fail "Play is not focused: $(cat "$dir/out.txt")"
menu_items 420
expect main
key Down
sleep 0.5
shot settings
[ "$(last_line focus)" = "focus 102" ] || fail "Down did not focus Settings: $(cat "$dir/out.txt")"
marked "$dir/settings.png" 268 250 33 20 || fail "no left marker by Settings"
marked "$dir/settings.png" 980 250 33 20 || fail "no right marker by Settings"
# Play's marker reach is not masked: a marker left behind there shows.
menu_items 421
expect settings
stop

# --- The same move from a virtual pad's D-pad, held down from frame 60.
start --page 0x80000 --pad-down 60
for _ in $(seq 100); do [ "$(last_line focus)" = "focus 102" ] && break; sleep 0.1; done
sleep 0.5
shot pad
[ "$(last_line focus)" = "focus 102" ] || fail "the pad's D-pad did not focus Settings: $(cat "$dir/out.txt")"
marked "$dir/pad.png" 268 250 33 20 || fail "no left marker by Settings after the pad's move"
marked "$dir/pad.png" 980 250 33 20 || fail "no right marker by Settings after the pad's move"
stop

# --- The test page: typing into its text field, Backspace, Ctrl+Backspace.
start --page 0x7f000
for _ in 1 2 3 4; do key Down; done
[ "$(last_line focus)" = "focus 6" ] || fail "the text field is not focused: $(cat "$dir/out.txt")"
key Return
# Typed through the X server's keyboard (XTEST), which maps é to a spare
# key; slower than type_text, so that the host reads the new map first.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool type --delay 200 'é1'
sleep 0.5
[ "$(last_line text)" = "text é1" ] || fail "typing gave '$(last_line text)'"
key BackSpace
[ "$(last_line text)" = "text é" ] || fail "BackSpace left '$(last_line text)'"
clear_field
[ "$(last_line text)" = "text " ] || fail "Ctrl+BackSpace left '$(last_line text)'"
stop

# --- Nine notices: the last eight stay, the oldest seven are drawn, from
# y 18 every 40 pixels, 220 wide and centred (the texts are short).
mkdir -p "$dir/assets/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$dir/assets/fonts/"
mkdir -p "$dir/empty"
settle=0 start --notices 9 --assets "$dir/assets" --data-root "$dir/empty"
shot notices
stop
for k in 0 1 2 3 4 5 6; do
  y=$((18 + 40 * k))
  # The outline blends over the blended fill.
  r=$(blend 16 30 205) g=$(blend 18 30 205) b=$(blend 26 45 205)
  cmds+=("$(box 530 $y 220 34 "$(rgb $r $g $b)")")
  cmds+=("$(border 530 $y 220 34 "$(rgb "$(blend 210 $r 230)" "$(blend 230 $g 230)" "$(blend 255 $b 230)")")")
  masks+=("-draw 'rectangle 532,$((20 + 40 * k)) 747,$((49 + 40 * k))'")
done
# The texts and the host's pointer marker (the pointer rests in a corner) masked.
masks+=("-draw 'rectangle 0,0 7,7'" "-draw 'rectangle 1272,632 1279,639'")
expect notices

echo "lumek_host_menu_test: Main Menu picture, focus and markers, typing and notices as expected"
