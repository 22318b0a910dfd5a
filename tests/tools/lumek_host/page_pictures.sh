# page_pictures.sh: what the host walks share, sourced after setting `host`
# (the lumek_host program), `dir` (a scratch folder), `tag` (the walk's name,
# for messages and kept pictures) and `host_args` (options every start
# passes). Places layout objects in 128ths of 1280 x 640, starts and stops
# the host, presses keys and types (xdotool), waits for the items and focus
# the host prints, and compares captures with ImageMagick's drawing of the
# items' boxes and colours (no font, so no text). `settle` (seconds, 0.5
# unless set) is how long a start waits once the window shows a picture.
fail() {
  echo "$tag: $*"
  [ -f "$dir/err.txt" ] && tail -20 "$dir/err.txt"
  exit 1
}

# Whole pixels: 10 across and 5 down a unit.
declare -A rect
place() { # id x y w h (128ths)
  rect[$1]="$(($2 * 10)) $(($3 * 5)) $(($4 * 10)) $(($5 * 5))"
  awk -v id="$1" -v x="$2" -v y="$3" -v w="$4" -v h="$5" 'BEGIN {
    printf "      (object (id %s) (label \"o%s\") (x %.10g) (y %.10g) (w %.10g) (h %.10g))\n", id, id, x / 128, y / 128, w / 128, h / 128 }'
}

win=
start() {
  # The pointer off the window from the start: no hover takes the focus. It
  # goes to the screen's last pixel unless it rests there already: --sync
  # waits (for seconds) for a move that never comes.
  local screen x y
  screen=$(xdotool getdisplaygeometry)
  x=$((${screen% *} - 1)) y=$((${screen#* } - 1))
  [[ "$(xdotool getmouselocation)" == "x:$x y:$y "* ]] || xdotool mousemove --sync $x $y || true
  SDL_RENDER_DRIVER=software "$host" --window 1280x640 --render 1280x640 --data-root "$dir/data" \
    "${host_args[@]}" "$@" >"$dir/out.txt" 2>"$dir/err.txt" &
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
# The host reads the keyboard's state once a frame, so a tap must outlast a
# frame of a loaded machine, and stay short of the menus' first repeat
# (0.32 s of 16 ms frames).
key() {
  xdotool keydown --window "$win" "$1"
  sleep 0.12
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
# Waits until the host's latest line for this item names this label.
wait_last_item() { # "ID LABEL"
  local id=${1%% *}
  for _ in $(seq 100); do
    [ "$(grep "^item $id " "$dir/out.txt" | tail -1)" = "item $1" ] && return 0
    sleep 0.1
  done
  fail "item $id is '$(grep "^item $id " "$dir/out.txt" | tail -1)', not '$1'"
}
last_focus() { grep '^focus' "$dir/out.txt" | tail -1; }
wait_focus() {
  for _ in $(seq 100); do
    [ "$(last_focus)" = "focus $1" ] && return 0
    sleep 0.1
  done
  fail "focus is '$(last_focus)', not $1"
}

# On the Main Menu as it opens: Down to "Settings" and Return, to the
# settings categories.
main_menu_settings() {
  wait_focus 101
  key Down
  wait_focus 102
  key Return
  wait_item "400 Settings"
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

# One item's box in its colours ("r,g,b" each), tinted and framed when
# focused; "choice" adds its arrow boxes (glyphs masked), "inside" masks what
# lies within its frame (a slider's track and value box).
cmds=()
masks=()
item() { # slot box ink accent [focus] [choice|inside]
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
  if [ "${6:-}" = inside ]; then masks+=("-draw 'rectangle $((x + 2)),$((y + 2)) $((x + w - 3)),$((y + h - 3))'"); fi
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
    cp "$dir/$1.png" "/tmp/$tag-$1.png"
    cp "$dir/$1_expected.png" "/tmp/$tag-$1-expected.png"
    fail "$1 picture differs (kept in /tmp/$tag-$1.png)"
  fi
  cmds=()
  masks=()
}
