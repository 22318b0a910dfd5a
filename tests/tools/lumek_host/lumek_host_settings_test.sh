#!/usr/bin/env bash
# lumek_host_settings_test.sh LUMEK_HOST: under an X server (run-xvfb.sh),
# walks the framework's settings menus in the example host by keyboard
# (xdotool): Main Menu, Settings, "Audio", "vol" typed into the search field,
# "Master Volume" stepped left; then the binds pages down to the input
# chooser, a key bound and cleared again. Checks the categories page, the
# settings list page and the input chooser's first page against
# ImageMagick's drawing of their boxes and colours from the layout's
# rectangles (no font, so no text; focus markers and the slider rows'
# insides masked), the saved settings file and the saved binds file.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-settings.XXXXXX")
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
tag=lumek_host_settings_test
host_args=()
source "$(dirname "${BASH_SOURCE[0]}")/page_pictures.sh"

# Layout 4 in 128ths of 1280 x 640.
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
  for k in 0 1 2 3; do place $((420 + k)) 32 $((36 + 10 * k)) 64 9; done
  place 430 6 112 16 7
  echo ')))'
} >"$dir/data/ui_layouts/layouts.lisp"
# Stored video settings that match the host's window, so that a saved change
# (which applies them) leaves the window as it is.
mkdir -p "$dir/data/settings_profiles"
cat >"$dir/data/settings_profiles/top_level_game_settings.lisp" <<'LISP'
(top_level_game_settings
  (values
    (key "lumek.video.window_mode" "windowed")
    (key "lumek.video.window_resolution" "1280x640")
    (key "lumek.video.render_resolution" "1280x640")
  )
)
LISP

# The frame every list page shares: search field, "<", ">", Back.
frame_items() {
  item 403 $T
  item 404 $T
  item 405 $T
  item 430 $T
}

# --- Main Menu, Settings: the categories page with "Audio" focused.
start --page 0x80000
main_menu_settings
wait_item "401 6 categories"
wait_item "501 Audio"
key Down
wait_focus 501
sleep 0.5
shot categories
frame_items
item 420 $T
item 421 $T focus
item 422 $T
item 423 $T
expect categories

# "Audio", "vol" typed into its search field, "Master Volume" stepped left.
key Return
wait_item "400 Audio"
wait_focus 500
key Up
wait_focus 402
key Return
type_text vol
key Return
wait_item "500 Master Volume"
key Down
wait_focus 500
key Left
file="$dir/data/settings_profiles/top_level_game_settings.lisp"
for _ in $(seq 50); do grep -q '(key "lumek.audio.master_volume" 0.99)' "$file" && break; sleep 0.1; done
grep -q '(key "lumek.audio.master_volume" 0.99)' "$file" || fail "master volume not saved: $(grep master "$file")"
sleep 0.5
shot audio
frame_items
item 420 $T focus inside
for s in 421 422 423; do
  if grep -q "^item $((s + 80)) .\+" "$dir/out.txt"; then item $s $T - inside; fi
done
expect audio

stop

# --- The binds flow from the categories' second page: Binds Profiles, a new
# profile, "Jump", New Mapping, the input chooser's first page ("None" and
# the first three buttons), "Keyboard A" bound and saved; "None" on that
# bind removes it again.
binds="$dir/data/binds_profiles/default.lisp"
start --page 0x100001
wait_item "401 6 categories"
key Next
wait_item "500 Binds Profiles"
wait_focus 500
key Return
wait_item "1520 New Binds Profile"
wait_focus 1520
key Return
wait_item "1622 Jump"
wait_focus 1620
key Down
wait_focus 1621
key Down
wait_focus 1622
key Return
wait_item "1701 Jump | Move"
wait_focus 1720
key Return
wait_item "1801 Select a Button"
wait_item "1821 Keyboard A"
wait_focus 1820
sleep 0.5
shot chooser
frame_items
item 420 $T focus
for s in 421 422 423; do item $s $T; done
expect chooser
key Down
wait_focus 1821
key Return
wait_last_item "1720 Input: Keyboard A"
grep -q '(bind (device_button 0) (action 1))' "$binds" || fail "Keyboard A not bound: $(cat "$binds")"
key Return
wait_focus 1820
key Return
wait_last_item "1720 New Mapping"
grep -q '(bind ' "$binds" && fail "the bind stayed: $(cat "$binds")"
grep -q '(name "Binds 1")' "$binds" || fail "the profile is gone: $(cat "$binds")"
stop
echo "lumek_host_settings_test: ok"
