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
test_name=lumek_host_pages_test
host_args=(--transport loopback)
source "$(dirname "${BASH_SOURCE[0]}")/host_pictures.sh"

# Layout 4 in 128ths of 1280 x 640: whole pixels, 10 across and 5 down a unit.
mkdir -p "$dir/data/ui_layouts"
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
