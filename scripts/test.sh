#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test: the
# sanitised unit and integration tests, the unsanitised ones with the
# benchmark smoke runs, the ThreadSanitizer tests, the fuzz harnesses and
# the clang release build of the tools that must match the g++ one.
# Extra arguments go to every ctest run (for example -R lsexp).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
dusk_install
set +e

passed=0 failed=0 status=0
run_kind() {
  local kind=$1; shift
  dusk_log "build $kind"
  if ! dusk_build "$kind"; then
    echo "build $kind failed"; status=1; failed=$((failed + 1)); return
  fi
  run_ctest "$kind" "$@"
}

run_ctest() {
  local kind=$1; shift
  local log="$DUSK_ROOT/build/$kind/ctest.log"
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

run_kind asan "$@"
run_kind release "$@"
run_kind tsan "$@"
run_kind fuzz "$@"
# The tools whose output must match the g++ release build's byte for byte
# (the BattleData dump, the fight replay), built by clang with the release
# flags: only those targets, so CI compiles little more.
dusk_log "build clang-release"
if dusk_build clang-release --target fightrec fightrec_fixture_writer battle_data_dump; then
  run_ctest clang-release -R '^(battle_data_golden|versus_fightrec_replay|versus_fightrec_cross)$'
else
  echo "build clang-release failed"; status=1; failed=$((failed + 1))
fi

echo
echo "total: $passed passed, $failed failed"
exit $status
