#!/usr/bin/env bash
# lumek_host_settings_test.sh LUMEK_HOST: under an X server (run-xvfb.sh),
# walks the framework's settings menus in the example host by keyboard
# (xdotool): Main Menu, Settings, "Audio", "vol" typed into the search field,
# "Master Volume" stepped left. Checks the categories page, the settings
# list page and the input chooser's first page against ImageMagick's drawing
# of their boxes and colours from the layout's rectangles (no font, so no
# text; focus markers and the slider rows' insides masked) and the saved
# settings file.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-settings.XXXXXX")
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
fail() {
  echo "lumek_host_settings_test: $*"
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

win=
start() {
  xdotool mousemove --sync 4000 4000 || true
  SDL_RENDER_DRIVER=software "$host" --window 1280x640 --render 1280x640 --data-root "$dir/data" "$@" \
    >"$dir/out.txt" 2>"$dir/err.txt" &
  pid=$!
  win=
  for _ in $(seq 150); do
    win=$(xdotool search --name '^lumek host$' 2>/dev/null | tail -1) || true
    [ -n "$win" ] && grep -q '^focus' "$dir/out.txt" && break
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
shot() { xwd -id "$win" -silent | convert xwd:- -alpha off "$dir/$1.png"; }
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
clamp() { local v=$1; ((v > 255)) && v=255; ((v < 0)) && v=0; echo $v; }
box() { echo "-fill '$5' -draw 'rectangle $1,$2 $(($1 + $3 - 1)),$(($2 + $4 - 1))'"; }
border() { # x y w h colour
  local x=$1 y=$2 w=$3 h=$4 c=$5
  echo "-fill '$c' -draw 'rectangle $x,$y $((x + w - 1)),$y' -draw 'rectangle $x,$((y + h - 1)) $((x + w - 1)),$((y + h - 1))'" \
    "-draw 'rectangle $x,$y $x,$((y + h - 1))' -draw 'rectangle $((x + w - 1)),$y $((x + w - 1)),$((y + h - 1))'"
}

# One item's box in its colours ("r,g,b" each), tinted and framed when
# focused; "inside" masks what lies within its frame (a slider's track and
# value box).
cmds=()
masks=()
item() { # slot box ink accent [focus|-] [inside]
  local x y w h b i a
  read -r x y w h <<<"${rect[$1]}"
  IFS=, read -r -a b <<<"$2"
  IFS=, read -r -a i <<<"$3"
  IFS=, read -r -a a <<<"$4"
  cmds+=("$(box $x $y $w $h "$(rgb "${b[@]}")")" "$(border $x $y $w $h "$(rgb "${i[@]}")")")
  if [ "${5:-}" = focus ]; then
    local luma=$(((2126 * b[0] + 7152 * b[1] + 722 * b[2]) / 10000)) d=22 t0 t1 t2
    ((luma >= 151)) && d=-18
    t0=$(clamp $((b[0] + d))) t1=$(clamp $((b[1] + d))) t2=$(clamp $((b[2] + d)))
    cmds+=("$(box $((x + 1)) $((y + 1)) $((w - 2)) $((h - 2)) "$(rgb "$(blend $t0 "${b[0]}" 70)" "$(blend $t1 "${b[1]}" 70)" "$(blend $t2 "${b[2]}" 70)")")")
    cmds+=("$(border $x $y $w $h "$(rgb "$(blend $t0 "${i[0]}" 70)" "$(blend $t1 "${i[1]}" 70)" "$(blend $t2 "${i[2]}" 70)")")")
    cmds+=("$(border $((x - 2)) $((y - 2)) $((w + 4)) $((h + 4)) "$(rgb "${a[@]}")")")
    cmds+=("$(border $((x + 1)) $((y + 1)) $((w - 2)) $((h - 2)) "$(rgb "$(clamp $((a[0] + 10)))" "$(clamp $((a[1] + 10)))" "$(clamp $((a[2] + 10)))")")")
    masks+=("-draw 'rectangle $((x - 52)),$((y + 6)) $((x - 20)),$((y + h - 6))'"
      "-draw 'rectangle $((x + w + 20)),$((y + 6)) $((x + w + 52)),$((y + h - 6))'")
  fi
  if [ "${6:-}" = inside ]; then masks+=("-draw 'rectangle $((x + 2)),$((y + 2)) $((x + w - 3)),$((y + h - 3))'"); fi
}
T="24,24,32 220,220,230 120,170,255" # the item template's colours
expect() { # name
  eval "convert -size 1280x640 xc:'rgb(30,30,45)' +antialias ${cmds[*]} -alpha off '$dir/$1_expected.png'"
  for p in "$dir/$1.png" "$dir/$1_expected.png"; do
    if [ ${#masks[@]} -gt 0 ]; then eval "convert '$p' -fill black ${masks[*]} '$p'"; fi
  done
  if [ "$(compare -metric AE "$dir/$1.png" "$dir/$1_expected.png" /dev/null 2>&1 || true)" != 0 ]; then
    cp "$dir/$1.png" "/tmp/lumek-settings-$1.png"
    cp "$dir/$1_expected.png" "/tmp/lumek-settings-$1-expected.png"
    fail "$1 picture differs (kept in /tmp/lumek-settings-$1.png)"
  fi
  cmds=()
  masks=()
}
# The frame every list page shares: search field, "<", ">", Back.
frame_items() {
  item 403 $T
  item 404 $T
  item 405 $T
  item 430 $T
}

# --- Main Menu, Settings: the categories page with "Audio" focused.
start --page 0x80000
wait_focus 101
key Down
wait_focus 102
key Return
wait_item "400 Settings"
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

# --- The input chooser's first page: "None" and the first three buttons.
start --page 0x100006
wait_item "1801 Select a Button"
wait_item "1821 Keyboard A"
wait_focus 1820
sleep 0.5
shot chooser
frame_items
item 420 $T focus
for s in 421 422 423; do item $s $T; done
expect chooser
stop
echo "lumek_host_settings_test: ok"
