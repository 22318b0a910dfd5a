#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test: the
# unsanitised ones with the benchmark smoke runs (g++), the sanitised unit
# and integration tests and the fuzz harnesses (clang, whose tools must
# print what the g++ ones print), and the ThreadSanitizer tests.
# Extra arguments go to every ctest run (for example -R lsexp).
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# CPU seconds (user + sys) of every phase: the children this shell has waited
# for, from /proc, so builds, tests and installs all count; and its wall
# seconds. A cold run must fit CI's budget of both, and this is where it shows.
tick=$(getconf CLK_TCK)
phases=()
cpu_ticks() { sed 's/.*) //' /proc/$$/stat | awk '{print $14 + $15}'; }
run_start=$(cpu_ticks) phase_start=$run_start phase_name=install
wall_start=$SECONDS phase_wall=$SECONDS
phase() {  # NAME: ends the phase running and starts NAME
  local now; now=$(cpu_ticks)
  phases+=("$phase_name $(( (now - phase_start) / tick )) $(( SECONDS - phase_wall ))")
  phase_start=$now phase_wall=$SECONDS phase_name=$1
}

# The figures end the run however it ends (a failed install, an interrupt).
summary() {
  phase end
  echo
  echo "Seconds by phase (CPU: user + sys):"
  printf '  %-22s %6s %7s\n' "" CPU wall
  local name cpu wall
  for p in "${phases[@]}"; do
    wall=${p##* } p=${p% *}
    cpu=${p##* } name=${p% *}
    printf '  %-22s %6d %7d\n' "$name" "$cpu" "$wall"
  done
  printf '  %-22s %6d %7d\n' "all" $(( ($(cpu_ticks) - run_start) / tick )) $(( SECONDS - wall_start ))
  local logs=("$DUSK_ROOT"/build/*/test-cpu.log)
  if [ -e "${logs[0]}" ]; then
    echo
    echo "The tests that took the most CPU seconds:"
    for f in "${logs[@]}"; do
      k=${f%/test-cpu.log}; k=${k##*/}
      sed "s|\$| ($k)|" "$f"
    done | sort -rn | head -12 | awk '{printf "  %7.1f  %s %s\n", $1, $2, $3}'
  fi
  echo
  echo "total: $passed passed, $failed failed"
}
passed=0 failed=0 status=0
trap summary EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

set -e
dusk_install
set +e
rm -f "$DUSK_ROOT"/build/*/test-cpu.log

build_kind() {
  dusk_log "build $1"
  phase "build $1"
  dusk_build "$1" && return
  echo "build $1 failed"; status=1; failed=$((failed + 1)); return 1
}

run_kind() {
  local kind=$1; shift
  build_kind "$kind" && run_ctest "$kind" "test $kind" "$@"
}

# run_ctest KIND PHASE [ctest arguments]
run_ctest() {
  local kind=$1 name=$2; shift 2
  phase "$name"
  local log="$DUSK_ROOT/build/$kind/ctest-${name// /-}.log"
  export DUSK_TEST_CPU_LOG="$DUSK_ROOT/build/$kind/test-cpu.log"
  (cd "$DUSK_ROOT/build/$kind" && ctest -j "$DUSK_JOBS" --output-on-failure --no-tests=ignore "$@") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  fi
}

run_kind release "$@"
# The asan kind holds the fuzz harnesses too, run as a phase of their own.
# It is clang's: its tests that compare output with the g++ release build
# (the fight replay, the viewer fight's hashes) find that build made.
if build_kind asan; then
  run_ctest asan "test asan" -LE '^fuzz$' "$@"
  run_ctest asan "test fuzz" -L '^fuzz$' "$@"
fi
run_kind tsan "$@"

exit $status
