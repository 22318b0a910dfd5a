#!/usr/bin/env bash
# lumek_host_menu_test.sh LUMEK_HOST: under an X server (run-xvfb.sh), opens
# the Main Menu in the example host over a layout this script writes, checks
# its picture against ImageMagick's drawing of the same boxes (no font, so no
# text; the eased markers masked), moves the focus with Down, and with a
# virtual pad's D-pad, and checks that the markers followed it, types into the test page's text field and posts
# nine notices.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-menu.XXXXXX")
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
fail() {
  echo "lumek_host_menu_test: $*"
  [ -f "$dir/err.txt" ] && tail -20 "$dir/err.txt"
  exit 1
}

mkdir -p "$dir/data/ui_layouts"
# Whole pixels at 1280 x 720: rows of 640 x 45 from (320, 180), 90 apart.
cat >"$dir/data/ui_layouts/layouts.lisp" <<'LISP'
(ui_layouts
  (layout (id 4) (label "menus") (resolution (width 1280) (height 720)) (form_factor desktop)
    (objects
      (object (id 401) (label "title") (x 0.25) (y 0.125) (w 0.5) (h 0.0625))
      (object (id 420) (label "a") (x 0.25) (y 0.25) (w 0.5) (h 0.0625))
      (object (id 421) (label "b") (x 0.25) (y 0.375) (w 0.5) (h 0.0625))
      (object (id 422) (label "c") (x 0.25) (y 0.5) (w 0.5) (h 0.0625))
      (object (id 423) (label "d") (x 0.25) (y 0.625) (w 0.5) (h 0.0625))
      (object (id 424) (label "e") (x 0.25) (y 0.75) (w 0.5) (h 0.0625))
      (object (id 425) (label "f") (x 0.25) (y 0.875) (w 0.5) (h 0.0625))
      (object (id 430) (label "back") (x 0.0625) (y 0.875) (w 0.125) (h 0.0625)))))
LISP

win=
start() {
  # The pointer off the window from the start: no hover takes the focus.
  xdotool mousemove --sync 4000 4000 || true
  SDL_RENDER_DRIVER=software "$host" --window 1280x720 --render 1280x720 --data-root "$dir/data" "$@" \
    >"$dir/out.txt" 2>"$dir/err.txt" &
  pid=$!
  win=
  for _ in $(seq 150); do
    win=$(xdotool search --name '^lumek host$' 2>/dev/null | tail -1) || true
    if [ -n "$win" ] && xwd -id "$win" -silent 2>/dev/null | convert xwd:- "$dir/start.png" 2>/dev/null &&
      [ "$(convert "$dir/start.png" -format '%[fx:maxima>0.1]' info:)" = 1 ]; then
      break
    fi
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window"
  sleep "${settle:-0.5}"
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
key() {
  xdotool keydown --window "$win" "$1"
  sleep 0.05
  xdotool keyup --window "$win" "$1"
  sleep 0.3
}
shot() { xwd -id "$win" -silent | convert xwd:- -alpha off "$dir/$1.png"; }
last_line() { grep "^$1" "$dir/out.txt" | tail -1; }

# ImageMagick draw commands of one outline (corners inclusive) and fill.
border() { # x y w h colour
  local x=$1 y=$2 w=$3 h=$4 c=$5
  echo "-fill '$c' -draw 'rectangle $x,$y $((x + w - 1)),$y' -draw 'rectangle $x,$((y + h - 1)) $((x + w - 1)),$((y + h - 1))'" \
    "-draw 'rectangle $x,$y $x,$((y + h - 1))' -draw 'rectangle $((x + w - 1)),$y $((x + w - 1)),$((y + h - 1))'"
}
box() { # x y w h fill
  echo "-fill '$5' -draw 'rectangle $1,$2 $(($1 + $3 - 1)),$(($2 + $4 - 1))'"
}
# SDL's blend of a source at alpha a over a destination, per channel.
blend() { echo $(($1 * $3 / 255 + $2 * (255 - $3) / 255)); }
rgb() { echo "rgb($1,$2,$3)"; }
# The Main Menu's three buttons, the focused one tinted and framed.
menu_picture() { # focused row (0..2) out
  local cmds=() row y
  for row in 0 1 2; do
    y=$((180 + 90 * row))
    cmds+=("$(box 320 $y 640 45 'rgb(24,24,32)')" "$(border 320 $y 640 45 'rgb(220,220,230)')")
    if [ "$row" = "$1" ]; then
      # The tint (46, 46, 54) at alpha 70 over the fill and over the outline.
      cmds+=("$(box 321 $((y + 1)) 638 43 "$(rgb "$(blend 46 24 70)" "$(blend 46 24 70)" "$(blend 54 32 70)")")")
      cmds+=("$(border 320 $y 640 45 "$(rgb "$(blend 46 220 70)" "$(blend 46 220 70)" "$(blend 54 230 70)")")")
      cmds+=("$(border 318 $((y - 2)) 644 49 'rgb(120,170,255)')" "$(border 321 $((y + 1)) 638 43 'rgb(130,180,255)')")
    fi
  done
  eval "convert -size 1280x720 xc:'rgb(30,30,45)' +antialias ${cmds[*]} -alpha off '$2'"
}
# Blacks out both markers' reach around a row in a picture.
mask_markers() { # picture row
  local cy=$((202 + 90 * $2))
  convert "$1" -fill black -draw "rectangle 268,$((cy - 9)) 300,$((cy + 10))" \
    -draw "rectangle 980,$((cy - 9)) 1012,$((cy + 10))" "$1"
}
same() { [ "$(compare -metric AE "$1" "$2" /dev/null 2>&1 || true)" = 0 ]; }
# Whether a region holds anything but the target's colour.
marked() { # picture x y w h
  [ "$(convert "$1" -crop "$4x$5+$2+$3" +repage -fill black -opaque 'rgb(30,30,45)' -format '%[fx:maxima>0]' info:)" = 1 ]
}

# --- The Main Menu, then Down to Settings.
start --page 0x80000
shot main
grep -qx 'focus 101' "$dir/out.txt" || fail "Play is not focused: $(cat "$dir/out.txt")"
menu_picture 0 "$dir/main_expected.png"
mask_markers "$dir/main.png" 0
mask_markers "$dir/main_expected.png" 0
same "$dir/main.png" "$dir/main_expected.png" || { cp "$dir/main.png" /tmp/lumek-menu-main.png; fail "Main Menu picture differs"; }
key Down
sleep 0.5
shot settings
[ "$(last_line focus)" = "focus 102" ] || fail "Down did not focus Settings: $(cat "$dir/out.txt")"
marked "$dir/settings.png" 268 283 33 20 || fail "no left marker by Settings"
marked "$dir/settings.png" 980 283 33 20 || fail "no right marker by Settings"
menu_picture 1 "$dir/settings_expected.png"
mask_markers "$dir/settings.png" 1
mask_markers "$dir/settings_expected.png" 1
same "$dir/settings.png" "$dir/settings_expected.png" || fail "Settings picture differs (markers left behind?)"
stop

# --- The same move from a virtual pad's D-pad, held down from frame 60.
start --page 0x80000 --pad-down 60
for _ in $(seq 100); do [ "$(last_line focus)" = "focus 102" ] && break; sleep 0.1; done
sleep 0.5
shot pad
[ "$(last_line focus)" = "focus 102" ] || fail "the pad's D-pad did not focus Settings: $(cat "$dir/out.txt")"
marked "$dir/pad.png" 268 283 33 20 || fail "no left marker by Settings after the pad's move"
marked "$dir/pad.png" 980 283 33 20 || fail "no right marker by Settings after the pad's move"
stop

# --- The test page: typing into its text field, Backspace, Ctrl+Backspace.
start --page 0x7f000
for _ in 1 2 3 4; do key Down; done
[ "$(last_line focus)" = "focus 6" ] || fail "the text field is not focused: $(cat "$dir/out.txt")"
key Return
# Typed through the X server's keyboard (XTEST), which maps é to a spare key.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool type --delay 200 'é1'
sleep 0.5
[ "$(last_line text)" = "text é1" ] || fail "typing gave '$(last_line text)'"
key BackSpace
[ "$(last_line text)" = "text é" ] || fail "BackSpace left '$(last_line text)'"
xdotool keydown --window "$win" Control_L
key BackSpace
xdotool keyup --window "$win" Control_L
sleep 0.3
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
cmds=()
for k in 0 1 2 3 4 5 6; do
  y=$((18 + 40 * k))
  # The outline blends over the blended fill.
  r=$(blend 16 30 205) g=$(blend 18 30 205) b=$(blend 26 45 205)
  cmds+=("$(box 530 $y 220 34 "$(rgb $r $g $b)")")
  cmds+=("$(border 530 $y 220 34 "$(rgb "$(blend 210 $r 230)" "$(blend 230 $g 230)" "$(blend 255 $b 230)")")")
done
eval "convert -size 1280x720 xc:'rgb(30,30,45)' +antialias ${cmds[*]} -alpha off '$dir/notices_expected.png'"
# The texts and the host's pointer marker (the pointer rests in a corner) masked.
for p in "$dir/notices.png" "$dir/notices_expected.png"; do
  convert "$p" -fill black -draw 'rectangle 0,0 7,7' -draw 'rectangle 1272,712 1279,719' "$p"
  for k in 0 1 2 3 4 5 6; do
    convert "$p" -fill black -draw "rectangle 532,$((20 + 40 * k)) 747,$((49 + 40 * k))" "$p"
  done
done
same "$dir/notices.png" "$dir/notices_expected.png" || { cp "$dir/notices.png" /tmp/lumek-menu-notices.png; fail "notices picture differs"; }

echo "lumek_host_menu_test: Main Menu picture, focus and markers, typing and notices as expected"
