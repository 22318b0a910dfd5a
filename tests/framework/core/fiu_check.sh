#!/bin/bash
# fiu_check.sh FIU_RUN TEST_BINARY: fail write() and then rename() inside the
# unmodified test binary while it saves over files it finds in place; the old
# files (one of them cut short) must survive byte for byte, with no temporary
# or .bad file left. A control run without the fault must make the same test
# fail, which proves that it really saved.
set -u
fiu=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {
  mkdir -p "$1/settings_profiles" "$1/player_profiles" "$1/ui_layouts"
  printf '(top_level_game_settings\n  (values\n    (key "lumek.audio.master_volume" 0)\n  )\n)\n' \
    > "$1/settings_profiles/top_level_game_settings.lisp"
  printf '(game_settings_list\n  (settings\n    (id 11111111)\n    (name "Keep")\n    (values\n    )\n  )\n)\n' \
    > "$1/settings_profiles/game_settings.lisp"
  printf '(audio_settings\n  (master 0.5)\n  (music 1)\n  (sfx 0)\n)\n' > "$1/settings_profiles/audio.lisp"
  printf '(ui_layouts\n  (layout\n    (id 5)\n    (label "Keep")\n' > "$1/ui_layouts/layouts.lisp"
  # Cut short: the writer would keep it aside before replacing it.
  printf '(user_profiles\n  (profile\n    (id 22222222)\n    (name "Kee' > "$1/player_profiles/user_profiles.lisp"
}


status=0
for point in posix/io/rw/write posix/io/dir/rename; do
  d="$work/${point##*/}"
  seed "$d"
  mkdir -p "$work/expect"
  rm -rf "$work/expect/${point##*/}"
  cp -r "$d" "$work/expect/${point##*/}"
  LUMEK_FIU_DATA_ROOT="$d" "$fiu" -x -c "enable name=$point" "$bin" \
    --gtest_filter='SafeWriteUnderFault.*' >"$work/out.txt" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL: with $point failing, a writer reported success (exit $rc)"; cat "$work/out.txt"; status=1
  fi
  if ! diff -r "$work/expect/${point##*/}" "$d"; then
    echo "FAIL: with $point failing, the files changed"; status=1
  else
    echo "ok: with $point failing the old files survive whole"
  fi
done

d="$work/control"
seed "$d"
if LUMEK_FIU_DATA_ROOT="$d" "$bin" --gtest_filter='SafeWriteUnderFault.*' >"$work/out.txt" 2>&1; then
  echo "FAIL: without a fault the saves should succeed and the test fail"; status=1
else
  [ -f "$d/player_profiles/user_profiles.lisp.bad" ] || { echo "FAIL: control kept no .bad"; status=1; }
  echo "ok: control run saved"
fi
exit $status
