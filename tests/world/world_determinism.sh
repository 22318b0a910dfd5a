#!/bin/bash
# Runs the four builds of src/world and world_determinism.cpp (g++ -O0,
# g++ -O2, clang++ -O0, clang++ -O2, all -ffp-contract=off; build targets
# world_determinism_<build>) and fails unless the four print the same lines
# and write the same AI trace (the six-AI section's ai_trace.txt, in each
# build's folder), or one of them fails its own checks.
# Usage: world_determinism.sh OUT [SECTION...]
set -euo pipefail
out=$1
shift
builds="gcc-O0 gcc-O2 clang-O0 clang-O2"

run() {  # NAME [SECTION...]
  local dir="$out/$1"
  shift
  rm -f "$dir/ai_trace.txt" "$dir/out.txt"
  [ -x "$dir/world_determinism" ] || { echo "world_determinism: $dir/world_determinism is not built"; return 1; }
  (cd "$dir" && ./world_determinism "$@" > out.txt)
}

pids=()
for b in $builds; do
  run "$b" "$@" &
  pids+=($!)
done
# Every build runs to its end; one whose harness failed its own checks fails the test.
status=0
for job in "${pids[@]}"; do wait "$job" || status=1; done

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
