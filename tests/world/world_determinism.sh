#!/bin/bash
# Builds src/world and world_determinism.cpp four ways (g++ -O0, g++ -O2,
# clang++ -O0, clang++ -O2, all -ffp-contract=off) into OUT and fails unless
# the four print the same lines and write the same AI trace (the six-AI
# section's ai_trace.txt, in each build's folder), or one of them fails its
# own checks. Usage: world_determinism.sh SOURCE_DIR OUT [SECTION...]
#
# The sources are every .cpp of the folders in DIRS, archived per build so
# the harness pulls in only the files its sections reach; a section that
# reaches further (the world step's readers) adds its folders here.
set -euo pipefail
root=$1 out=$2
shift 2
DIRS="src/world src/world/ai src/world/combat src/world/machine src/world/motion src/world/scenes src/world/setup src/world/stage"
cache=""
command -v ccache >/dev/null && cache=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

build() {  # NAME COMPILER OPT [SECTION...]
  local cxx=$2 opt=$3 dir="$out/$1"
  shift 3
  mkdir -p "$dir"
  rm -f "$dir"/*.o "$dir/libworld.a" "$dir/ai_trace.txt"
  # Sections let the link drop what the harness never reaches (the random
  # table's loader and its readers).
  local flags=(-std=c++20 "$opt" -ffp-contract=off -fno-fast-math -ffunction-sections -fdata-sections -I"$root")
  local d f objs=()
  for d in $DIRS; do
    for f in "$root/$d"/*.cpp; do
      local o="$dir/$(echo "${f#"$root"/}" | tr / _).o"
      $cache "$cxx" "${flags[@]}" -c "$f" -o "$o"
      objs+=("$o")
    done
  done
  ar rcs "$dir/libworld.a" "${objs[@]}"
  $cache "$cxx" "${flags[@]}" -c "$root/tests/world/world_determinism.cpp" -o "$dir/main.o"
  $cache "$cxx" "${flags[@]}" -c "$root/tests/world/world_determinism_calls.cpp" -o "$dir/calls.o"
  "$cxx" -Wl,--gc-sections "$dir/main.o" "$dir/calls.o" "$dir/libworld.a" -lxxhash -o "$dir/world_determinism"
  (cd "$dir" && ./world_determinism "$@" > out.txt)
}

build gcc-O0 g++ -O0 "$@" &
a=$!
build gcc-O2 g++ -O2 "$@" &
b=$!
build clang-O0 clang++ -O0 "$@" &
c=$!
build clang-O2 clang++ -O2 "$@" &
e=$!
# Every build runs to its end; one whose harness failed its own checks fails the test.
status=0
for job in $a $b $c $e; do wait "$job" || status=1; done

cat "$out/gcc-O0/out.txt"
[ -s "$out/gcc-O0/out.txt" ] || { echo "world_determinism: no output"; exit 1; }
for other in gcc-O2 clang-O0 clang-O2; do
  if ! diff -u "$out/gcc-O0/out.txt" "$out/$other/out.txt"; then
    echo "world_determinism: $other differs from gcc-O0"
    status=1
  fi
  if [ -e "$out/gcc-O0/ai_trace.txt" ] && ! cmp "$out/gcc-O0/ai_trace.txt" "$out/$other/ai_trace.txt"; then
    echo "world_determinism: $other's AI trace differs from gcc-O0's"
    status=1
  fi
done
exit $status
