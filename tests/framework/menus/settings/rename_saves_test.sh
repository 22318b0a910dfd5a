#!/usr/bin/env bash
# rename_saves_test.sh PROGRAM: counts the renames (every settings file is
# replaced through one) of each typed-rename case with strace -c, against the
# opening of the page alone: keystrokes write nothing, a commit that changed
# the name writes once, one that did not, never.
set -euo pipefail
program=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/rename-saves.XXXXXX")
trap 'rm -rf "$dir"' EXIT
renames() {
  strace -f -c -e trace=rename,renameat,renameat2 -o "$dir/$1.txt" "$program" --gtest_filter="RenameSaves.$1" \
    >"$dir/$1.out" 2>&1 || { cat "$dir/$1.out"; exit 1; }
  awk '$NF ~ /^rename/ { n += $4 } END { print n + 0 }' "$dir/$1.txt"
}
base=$(renames Opening)
for c in "Keystrokes 0" "ChangedCommit 1" "UnchangedCommit 0"; do
  read -r name extra <<<"$c"
  got=$(renames "$name")
  if [ "$got" != $((base + extra)) ]; then
    echo "rename_saves_test: $name renamed $got times, the opening alone $base"
    cat "$dir/$name.txt"
    exit 1
  fi
done
echo "rename_saves_test: ok (opening $base)"
