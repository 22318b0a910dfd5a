#!/usr/bin/env bash
# lumek_host_mods_test.sh LUMEK_HOST FAKE_MOD_SERVER: under an X server
# (run-xvfb.sh), the Mods Browser of the example host against a fake mod
# server on 127.0.0.1: mod A needs B; installing A fetches B's files, then
# A's; the page's boxes against ImageMagick's drawing of them (no font, so
# no text; the search field masked); removing B answers "Required by Alpha";
# then A's sprite drawn under its key equals the ImageMagick picture it is
# made from.
set -euo pipefail
host=$1
server_script=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-mods.XXXXXX")
pid=
server=
trap 'for p in $pid $server; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
tag=lumek_host_mods_test
host_args=(--mods "$dir/mods")
source "$(dirname "${BASH_SOURCE[0]}")/page_pictures.sh"

# The server's catalog and files; A's sprite is a 4 x 3 ImageMagick picture.
srv=$dir/server
mkdir -p "$srv/files/a/graphics" "$srv/files/b"
convert -size 4x3 xc:white -fill red -draw 'point 0,0' -fill lime -draw 'point 3,0' \
  -fill blue -draw 'point 1,2' -fill 'rgb(10,20,30)' -draw 'point 2,1' PNG24:"$srv/files/a/graphics/dot.png"
echo '{"id": "a", "title": "Alpha", "dependencies": ["b"]}' >"$srv/files/a/manifest.json"
echo '{"id": "b", "title": "Beta"}' >"$srv/files/b/manifest.json"
cat >"$srv/catalog.json" <<'JSON'
{"mods": [
  {"id": "a", "title": "Alpha", "dependencies": ["b"],
   "files": [{"path": "manifest.json"}, {"path": "graphics/dot.png"}]},
  {"id": "b", "title": "Beta", "files": [{"path": "manifest.json"}]}]}
JSON
python3 "$server_script" "$srv" "$dir/port" "$dir/requests.log" &
server=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
[ -s "$dir/port" ] || fail "the fake server did not start"
export LUM_MOD_SERVER_URL="http://127.0.0.1:$(cat "$dir/port")"

# Layout 3 in 128ths of 1280 x 640: whole pixels, 10 across and 5 down a unit.
mkdir -p "$dir/data/ui_layouts" "$dir/mods"
{
  echo '(ui_layouts'
  echo '  (layout (id 3) (label "mods") (resolution (width 1280) (height 640)) (form_factor desktop)'
  echo '    (objects'
  place 301 32 4 64 7
  place 302 32 12 64 7
  place 303 32 20 64 7
  place 304 6 28 12 7
  place 305 110 28 12 7
  place 306 48 28 32 7
  for k in 0 1 2 3; do place $((320 + k)) 32 $((40 + 14 * k)) 64 12; done
  place 330 6 112 16 7
  echo ')))'
} >"$dir/data/ui_layouts/layouts.lisp"

mask_slot() { local x y w h; read -r x y w h <<<"${rect[$1]}"; masks+=("-draw 'rectangle $((x - 3)),$((y - 3)) $((x + w + 2)),$((y + h + 2))'"); }
T="24,24,32 220,220,230 120,170,255"  # the item template's colours

start --page 0x100000
wait_item "501 Catalog loaded"
wait_focus 502
key Down
wait_focus 520
sleep 0.5
shot catalog
# Alpha focused and Beta: available, with an action; two empty rows; the
# arrows and Back in the template's colours.
item 320 "28,36,68" "230,230,240" "140,200,255" focus
item 321 "28,36,68" "230,230,240" "140,200,255"
for s in 322 323 304 305 330; do item $s $T; done
mask_slot 303
expect catalog
: >"$dir/requests.log"
key Return
wait_item "501 Installed mod"
[ "$(cat "$dir/requests.log")" = "/mods/files/b/manifest.json
/mods/files/a/manifest.json
/mods/files/a/graphics/dot.png" ] || fail "requests: $(cat "$dir/requests.log")"
cmp "$srv/files/a/graphics/dot.png" "$dir/mods/a/graphics/dot.png" || fail "A's picture differs"
sleep 0.5
shot installed
# Alpha installed, Beta installed and needed by it (protected colours).
item 320 "30,60,42" "230,230,240" "120,230,170" focus
item 321 "45,60,51" "230,230,240" "120,230,170"
for s in 322 323 304 305 330; do item $s $T; done
mask_slot 303
expect installed
key Down
wait_focus 521
key Return
wait_item "501 Required by Alpha"
[ -d "$dir/mods/b" ] || fail "B was removed"
stop

# A's sprite under its key at render pixel (8, 8), exactly the picture.
SDL_RENDER_DRIVER=software "$host" --window 1280x640 --render 1280x640 --data-root "$dir/data" \
  --mods "$dir/mods" --sprite a:dot --frames 20 --capture "$dir/sprite.png" >"$dir/out.txt" 2>"$dir/err.txt" ||
  fail "the sprite run failed"
grep -qx 'sprite a:dot 0' "$dir/out.txt" || fail "no sprite line: $(cat "$dir/out.txt")"
convert "$dir/sprite.png" -crop 4x3+8+8 +repage -alpha off "$dir/sprite_crop.png"
convert "$srv/files/a/graphics/dot.png" -alpha off "$dir/sprite_ref.png"
[ "$(compare -metric AE "$dir/sprite_crop.png" "$dir/sprite_ref.png" /dev/null 2>&1 || true)" = 0 ] ||
  fail "the sprite differs from its picture"
[ "$(convert "$dir/sprite.png" -crop 4x1+8+11 +repage -format '%[pixel:p{0,0}]' info:)" != "$(convert "$dir/sprite_ref.png" -format '%[pixel:p{0,0}]' info:)" ] ||
  fail "the sprite is drawn larger than its picture"
echo "lumek_host_mods_test: ok"
