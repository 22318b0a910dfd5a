#!/usr/bin/env bash
# make_seeds.sh DIR: small ffmpeg-made MPEG streams for the MPEG harnesses.
set -euo pipefail
dir=$1
mkdir -p "$dir/stream" "$dir/elementary"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
v="-f lavfi -i testsrc2=size=48x32:rate=25"
a="-f lavfi -i sine=sample_rate=32000"
ff $v $a -t 0.6 -c:v mpeg1video -g 6 -bf 2 -c:a mp2 -b:a 64k -f mpeg "$dir/stream/ps.mpg"
ff $v $a -t 0.6 -c:v mpeg1video -g 4 -bf 1 -c:a mp2 -b:a 64k -ar 44100 -f vcd "$dir/stream/vcd.mpg"
ff $v -t 0.4 -c:v mpeg1video -g 3 -bf 0 -f vob "$dir/stream/mpeg2.vob"
# An 0xC0 stream that is not layer II, as the game's own movies carry.
if ! ff $v $a -t 0.6 -c:v mpeg1video -g 6 -c:a libmp3lame -b:a 32k -f mpeg "$dir/stream/mp3.mpg"; then
  ff $v $a -t 0.6 -c:v mpeg1video -g 6 -c:a mp2 -b:a 32k -f mpeg "$dir/stream/mp3.mpg"
fi
# Elementary streams: the first byte picks the decoder (even video, odd audio).
ff $v -t 0.5 -c:v mpeg1video -g 5 -bf 2 -f mpeg1video "$dir/v.m1v"
ff $a -t 0.3 -c:a mp2 -b:a 64k -f mp2 "$dir/a.mp2"
{ printf '\x00'; cat "$dir/v.m1v"; } > "$dir/elementary/video"
{ printf '\x01'; cat "$dir/a.mp2"; } > "$dir/elementary/audio"
rm -f "$dir/v.m1v" "$dir/a.mp2"
