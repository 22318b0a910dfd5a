#!/usr/bin/env bash
# The walls check itself: the tree passes it, and a small tree with an
# include up a layer, a sideways include against the game's order, a link up
# a layer and a cycle of libraries fails it with each one named.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check="$here/../../scripts/check-includes.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "walls_check_test: $*" >&2; exit 1; }

bash "$check" >"$tmp/tree.out" || { cat "$tmp/tree.out"; fail "the tree does not pass"; }

# mk FILE LINE...: writes a file of the synthetic tree.
mk() { local f="$tmp/t/$1"; shift; mkdir -p "$(dirname "$f")"; printf '%s\n' "$@" >"$f"; }

# A clean tree: every edge goes down, or is one the layout lists.
mk src/story/b.h '#pragma once'
mk src/world/a.h '#pragma once'
mk src/story/b.cpp '#include "src/story/b.h"' '#include "src/world/a.h"'
mk src/render/r.cpp '#include "src/ui/ui.h"'
mk src/ui/ui.h '#pragma once'
mk src/frontend/f.cpp '#include "src/saves/s.h"' '#include "src/story/b.h"'
mk src/saves/s.h '#pragma once'
mk src/world/CMakeLists.txt 'dusk_library(dusk_w SOURCES a.cpp LIBS lsexp)'
mk src/story/CMakeLists.txt 'dusk_library(dusk_s SOURCES b.cpp' '  LIBS dusk_w)  # the rules'
mk src/render/CMakeLists.txt 'dusk_library(dusk_r SOURCES r.cpp LIBS dusk_ui)'
mk src/ui/CMakeLists.txt 'dusk_library(dusk_ui SOURCES ui.cpp)'
bash "$check" --root "$tmp/t" >"$tmp/clean.out" || { cat "$tmp/clean.out"; fail "a clean tree fails"; }

# Then each fault.
mk src/world/up.cpp '#include "src/story/b.h"'
mk src/saves/s.cpp '#include "src/frontend/f.h"'
mk src/world/CMakeLists.txt 'dusk_library(dusk_w SOURCES a.cpp LIBS lsexp)' \
   'dusk_library(dusk_w2 SOURCES up.cpp)' 'target_link_libraries(dusk_w2 PRIVATE dusk_s)'
mk src/story/CMakeLists.txt 'dusk_library(dusk_s SOURCES b.cpp LIBS dusk_w dusk_t)' \
   'dusk_library(dusk_t INTERFACE LIBS dusk_s)'
if bash "$check" --root "$tmp/t" >"$tmp/bad.out"; then cat "$tmp/bad.out"; fail "a tree with faults passes"; fi
for want in "not allowed: include src/world -> src/story: goes up" \
            "    src/world/up.cpp includes src/story/b.h" \
            "not allowed: include src/saves -> src/frontend: goes up" \
            "not allowed: link dusk_w2 (src/world) -> dusk_s (src/story): goes up" \
            "not allowed: link cycle: dusk_s <-> dusk_t"; do
  grep -qxF -- "$want" "$tmp/bad.out" || { cat "$tmp/bad.out"; fail "missing: $want"; }
done
# The listed edge stays allowed beside the faults.
if grep -q "^not allowed.*src/render" "$tmp/bad.out"; then cat "$tmp/bad.out"; fail "a listed edge is reported"; fi
echo "walls_check_test: ok"
