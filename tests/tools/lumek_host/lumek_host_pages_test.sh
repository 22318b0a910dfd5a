#!/usr/bin/env bash
# lumek_host_pages_test.sh LUMEK_HOST: under an X server (run-xvfb.sh), walks
# the framework's lobby and session pages in the example host with its
# loopback transport, by keyboard (xdotool) and by a virtual pad's D-pad and
# A button, and checks each page's picture against ImageMagick's drawing of
# its boxes and colours from the layout's rectangles (no font, so no text;
# the eased focus markers and the arrow glyphs masked), and the labels the
# host prints.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-pages.XXXXXX")
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
fail() {
  echo "lumek_host_pages_test: $*"
  [ -f "$dir/err.txt" ] && tail -20 "$dir/err.txt"
  exit 1
}

# Layout 4 in 128ths of 1280 x 640: whole pixels, 10 across and 5 down a unit.
mkdir -p "$dir/data/ui_layouts"
declare -A rect
place() { # id x y w h (128ths)
  rect[$1]="$(($2 * 10)) $(($3 * 5)) $(($4 * 10)) $(($5 * 5))"
  awk -v id="$1" -v x="$2" -v y="$3" -v w="$4" -v h="$5" 'BEGIN {
    printf "      (object (id %s) (label \"o%s\") (x %.10g) (y %.10g) (w %.10g) (h %.10g))\n", id, id, x / 128, y / 128, w / 128, h / 128 }'
}
{
  echo '(ui_layouts'
  echo '  (layout (id 4) (label "menus") (resolution (width 1280) (height 640)) (form_factor desktop)'
  echo '    (objects'
  place 401 32 4 64 7
  place 402 32 12 64 7
  place 403 32 20 64 7
  place 404 6 28 12 7
  place 405 110 28 12 7
  place 406 48 28 32 7
  for k in 0 1 2 3 4; do place $((420 + k)) 32 $((36 + 8 * k)) 64 7; done
  place 432 32 78 64 14
  place 430 6 112 16 7
  place 431 106 112 16 7
  echo ')))'
} >"$dir/data/ui_layouts/layouts.lisp"

win=
start() {
  xdotool mousemove --sync 4000 4000 || true
  SDL_RENDER_DRIVER=software "$host" --window 1280x640 --render 1280x640 --data-root "$dir/data" \
    --transport loopback "$@" >"$dir/out.txt" 2>"$dir/err.txt" &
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
  sleep 0.5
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
type_text() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool type --delay 120 "$1"
  sleep 0.3
}
clear_field() {
  xdotool keydown --window "$win" Control_L
  key BackSpace
  xdotool keyup --window "$win" Control_L
  sleep 0.2
}
shot() { xwd -id "$win" -silent | convert xwd:- -alpha off "$dir/$1.png"; }
# Waits until the host printed this item line (its label) after the last page change.
wait_item() { # "ID LABEL"
  for _ in $(seq 100); do
    grep -qx "item $1" "$dir/out.txt" && return 0
    sleep 0.1
  done
  fail "no item '$1': $(tail -30 "$dir/out.txt")"
}
last_focus() { grep '^focus' "$dir/out.txt" | tail -1; }
wait_focus() {
  for _ in $(seq 100); do
    [ "$(last_focus)" = "focus $1" ] && return 0
    sleep 0.1
  done
  fail "focus is '$(last_focus)', not $1"
}

rgb() { echo "rgb($1,$2,$3)"; }
blend() { echo $(($1 * $3 / 255 + $2 * (255 - $3) / 255)); }
border() { # x y w h colour
  local x=$1 y=$2 w=$3 h=$4 c=$5
  echo "-fill '$c' -draw 'rectangle $x,$y $((x + w - 1)),$y' -draw 'rectangle $x,$((y + h - 1)) $((x + w - 1)),$((y + h - 1))'" \
    "-draw 'rectangle $x,$y $x,$((y + h - 1))' -draw 'rectangle $((x + w - 1)),$y $((x + w - 1)),$((y + h - 1))'"
}
box() { echo "-fill '$5' -draw 'rectangle $1,$2 $(($1 + $3 - 1)),$(($2 + $4 - 1))'"; }
clamp() { local v=$1; ((v > 255)) && v=255; ((v < 0)) && v=0; echo $v; }

# One item's box in its colours ("r,g,b" each), tinted and framed when focused.
cmds=()
masks=()
item() { # slot box ink accent [focused] [choice]
  local x y w h
  read -r x y w h <<<"${rect[$1]}"
  local b i a
  IFS=, read -r -a b <<<"$2"
  IFS=, read -r -a i <<<"$3"
  IFS=, read -r -a a <<<"$4"
  cmds+=("$(box $x $y $w $h "$(rgb "${b[@]}")")" "$(border $x $y $w $h "$(rgb "${i[@]}")")")
  if [ "${5:-}" = focus ]; then
    local luma=$(((2126 * b[0] + 7152 * b[1] + 722 * b[2]) / 10000)) d=22
    ((luma >= 151)) && d=-18
    local t0 t1 t2
    t0=$(clamp $((b[0] + d))) t1=$(clamp $((b[1] + d))) t2=$(clamp $((b[2] + d)))
    cmds+=("$(box $((x + 1)) $((y + 1)) $((w - 2)) $((h - 2)) "$(rgb "$(blend $t0 "${b[0]}" 70)" "$(blend $t1 "${b[1]}" 70)" "$(blend $t2 "${b[2]}" 70)")")")
    cmds+=("$(border $x $y $w $h "$(rgb "$(blend $t0 "${i[0]}" 70)" "$(blend $t1 "${i[1]}" 70)" "$(blend $t2 "${i[2]}" 70)")")")
    cmds+=("$(border $((x - 2)) $((y - 2)) $((w + 4)) $((h + 4)) "$(rgb "${a[@]}")")")
    cmds+=("$(border $((x + 1)) $((y + 1)) $((w - 2)) $((h - 2)) "$(rgb "$(clamp $((a[0] + 10)))" "$(clamp $((a[1] + 10)))" "$(clamp $((a[2] + 10)))")")")
    # Both focus markers' reach, beside the box.
    masks+=("-draw 'rectangle $((x - 52)),$((y + 6)) $((x - 20)),$((y + h - 6))'"
      "-draw 'rectangle $((x + w + 20)),$((y + 6)) $((x + w + 52)),$((y + h - 6))'")
  fi
  if [ "${6:-}" = choice ]; then
    # The arrow boxes: filled and outlined, their glyphs masked.
    local aw=44 ah=$((h * 4 / 10 < 24 ? h * 4 / 10 : 24))
    for ax in $((x + w - 2 * aw - 18)) $((x + w - aw - 12)); do
      local ay=$((y + h - ah - 12))
      cmds+=("$(box $ax $ay $aw $ah "$(rgb $((b[0] + 12)) $((b[1] + 14)) $((b[2] + 18)))")" "$(border $ax $ay $aw $ah "$(rgb "${i[@]}")")")
      masks+=("-draw 'rectangle $((ax + 1)),$((ay + 1)) $((ax + aw - 2)),$((ay + ah - 2))'")
    done
  fi
}
T="24,24,32 220,220,230 120,170,255"  # the item template's colours
ERR="82,26,28 230,200,205 235,92,92"
# Draws the items gathered since the last call and compares the capture.
expect() { # name
  eval "convert -size 1280x640 xc:'rgb(30,30,45)' +antialias ${cmds[*]} -alpha off '$dir/$1_expected.png'"
  for p in "$dir/$1.png" "$dir/$1_expected.png"; do
    if [ ${#masks[@]} -gt 0 ]; then eval "convert '$p' -fill black ${masks[*]} '$p'"; fi
  done
  if [ "$(compare -metric AE "$dir/$1.png" "$dir/$1_expected.png" /dev/null 2>&1 || true)" != 0 ]; then
    cp "$dir/$1.png" "/tmp/lumek-pages-$1.png"
    cp "$dir/$1_expected.png" "/tmp/lumek-pages-$1-expected.png"
    fail "$1 picture differs (kept in /tmp/lumek-pages-$1.png)"
  fi
  cmds=()
  masks=()
}
# The offline Lobby with Players focused, and the hosting Lobby after Host Direct.
lobby_offline() {
  item 420 $T focus
  for s in 421 422 423 431 430; do item $s $T; done
}
lobby_hosting() {
  item 420 $T focus
  for s in 421 424 431 430; do item $s $T; done
}

# --- By keyboard: Play, the offline Lobby.
start --page 0x80000
wait_focus 101
key Return
wait_item "207 Offline lobby"
wait_focus 201
sleep 0.5
shot lobby
lobby_offline
expect lobby

# Players: Add Local Player focused in its green, one local player's row.
key Return
wait_item "2400 Players"
wait_focus 2410
sleep 0.5
shot players
item 403 "22,58,34" "220,220,230" "110,230,140" focus
item 420 $T
item 430 $T
expect players
key Escape
wait_focus 201

# Game Settings without a provider: only Back, focused.
key Down
key Return
wait_item "2801 No game lobby config provider registered"
wait_focus 2830
sleep 0.5
shot game_settings
item 430 $T focus
expect game_settings
key Escape
wait_focus 202

# Host Game: the port "70000" turns both hosting buttons red.
key Down
wait_focus 203
key Return
wait_item "2700 Host Session"
wait_focus 2720
key Down
wait_focus 2721
key Return
clear_field
type_text 70000
key Return
wait_item "2701 Enter a port from 1 to 65535."
sleep 0.5
shot host_bad_port
item 420 $T
item 421 $T focus
item 422 $T "" choice
item 424 $ERR
item 431 $ERR
item 430 $T
expect host_bad_port

# A good port again, then Host Direct: back on the Lobby, hosting.
key Return
clear_field
type_text 35355
key Return
wait_item "2701 Network session setup"
key Down
key Down
wait_focus 2730
key Right
wait_focus 2724
key Right
wait_focus 2723
key Return
wait_item "207 Currently Direct Hosting"
wait_item "208 Stop Hosting"
wait_focus 201
sleep 2.5  # the success notice is gone
shot lobby_hosting
lobby_hosting
expect lobby_hosting
stop

# --- The same walk by the pad's D-pad and A: Play, Host Game, Host Direct.
start --page 0x80000 --pad-press 40:a,80:down,110:down,140:a,180:down,210:down,240:down,270:right,300:right,330:a
wait_item "207 Offline lobby"
for _ in $(seq 100); do grep -qx "item 208 Stop Hosting" "$dir/out.txt" && break; sleep 0.1; done
wait_item "207 Currently Direct Hosting"
wait_focus 201
sleep 2.5
shot pad_lobby_hosting
lobby_hosting
expect pad_lobby_hosting
stop

# --- Join By IP to a host that is not there: "No Server Found" in red.
start --page 0x80001
wait_focus 201
for _ in 1 2 3; do key Down; done
wait_focus 204
key Return
wait_focus 2726
key Return
wait_item "2700 Join By IP"
wait_focus 2720
key Return
clear_field
type_text 10.0.0.9
key Return
key Down
key Down
wait_focus 2723
key Return
wait_item "2723 No Server Found"
sleep 3
shot join_failed
item 420 $T
item 421 $T
item 431 $ERR focus
item 430 $T
expect join_failed
stop

# --- Browse Servers over three listed rooms: page 1 of 2, two joinable rows.
start --page 0x8000c --rooms 3
wait_focus 2726
key Down
wait_focus 2727
key Return
wait_item "2725 Room 1"
wait_item "2701 3 rooms visible"
wait_focus 2824
sleep 0.5
shot browse
item 403 $T focus
item 404 $T
item 405 $T
item 420 $T
item 421 $T
item 424 $T
item 430 $T
expect browse
stop

echo "lumek_host_pages_test: Lobby, Players, Game Settings, Host Session, Join By IP and Browse Servers as drawn, by keyboard and by pad"
