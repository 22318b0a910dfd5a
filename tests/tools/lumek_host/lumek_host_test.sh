#!/usr/bin/env bash
# lumek_host_test.sh LUMEK_HOST: under an X server (run-xvfb.sh), starts the
# example host at 1280x720 over a 640x480 target with a two-object layout,
# moves the pointer with xdotool to the window's (640, 360), and checks that
# the host reports render pixel (319.5, 239.5) and that its capture equals
# the same rectangles and marker drawn by ImageMagick.
set -euo pipefail
host=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-host.XXXXXX")
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
pid=

mkdir -p "$dir/data/ui_layouts"
cat >"$dir/data/ui_layouts/layouts.lisp" <<'LISP'
(ui_layouts
  (layout (id 1) (label "host") (resolution (width 640) (height 480)) (form_factor desktop)
    (objects
      (object (id 1) (label "a") (x 0.1) (y 0.1) (w 0.25) (h 0.2))
      (object (id 2) (label "b") (x 0.5) (y 0.6) (w 0.4) (h 0.3)))))
LISP

# The software renderer fills whole-pixel rectangles exactly.
SDL_RENDER_DRIVER=software "$host" --window 1280x720 --render 640x480 --data-root "$dir/data" \
  --frames 240 --capture "$dir/capture.png" >"$dir/out.txt" 2>"$dir/err.txt" &
pid=$!
win=$(xdotool search --sync --name '^lumek host$' | head -1)
xdotool mousemove --window "$win" 640 360
wait "$pid" || { echo "lumek_host failed:"; cat "$dir/err.txt"; exit 1; }
pid=

grep -qx 'render 319.5 239.5' "$dir/out.txt" || { echo "no 'render 319.5 239.5' in:"; cat "$dir/out.txt"; exit 1; }

# The same picture: the window's clear colour, the target presented at
# (160, 0, 960, 720), the objects over it, the marker centred on window pixel
# (640, 360); corners inclusive.
convert -size 1280x720 xc:'rgb(5,5,10)' +antialias \
  -fill 'rgb(30,30,45)' -draw 'rectangle 160,0 1119,719' \
  -fill 'rgb(200,80,80)' -draw 'rectangle 256,72 495,215' \
  -fill 'rgb(80,200,80)' -draw 'rectangle 640,432 1023,647' \
  -fill 'rgb(255,255,255)' -draw 'rectangle 638,358 642,362' \
  -alpha off "$dir/expected.png"
diff=$(compare -metric AE "$dir/capture.png" "$dir/expected.png" "$dir/diff.png" 2>&1) || true
if [ "$diff" != 0 ]; then
  echo "capture differs from the expected picture in $diff pixels"
  exit 1
fi
echo "lumek_host: render position and picture as expected"
