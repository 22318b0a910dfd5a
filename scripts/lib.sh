# Shared by run.sh and test.sh: installing what the build needs and building.
# shellcheck shell=bash
DUSK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DUSK_JOBS=${DUSK_JOBS:-$(nproc)}
# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$DUSK_ROOT" CCACHE_NOHASHDIR=1
# ccache caches compiles that use a precompiled header (the tests') only
# with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# Depend mode: a miss takes the headers from the compiler's own -MD list
# instead of running the preprocessor a second time first.
export CCACHE_DEPEND=1

dusk_log() { printf '== %s\n' "$*"; }

# Debian packages listed in scripts/deps/*.apt (one a line, # comments). Only
# what is missing is installed, so a second run costs one dpkg query.
dusk_install_apt() {
  local want missing=()
  want=$(cat "$DUSK_ROOT"/scripts/deps/*.apt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  for p in $want; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  dusk_log "installing ${missing[*]}"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
}

# npm tools the tests call (scripts/deps/*.npm), kept in build/node.
dusk_install_npm() {
  local lists=("$DUSK_ROOT"/scripts/deps/*.npm)
  [ -e "${lists[0]}" ] || return 0
  local want; want=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  [ -n "$want" ] || return 0
  local dir="$DUSK_ROOT/build/node" stamp="$DUSK_ROOT/build/node/.wanted"
  mkdir -p "$dir"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$dir/node_modules" ]; then return 0; fi
  dusk_log "installing npm tools: $(echo $want)"
  (cd "$dir" && { [ -f package.json ] || echo '{"private":true}' > package.json; } &&
     npm install --no-audit --no-fund --silent $want) && echo "$want" > "$stamp"
}

# The setup window's fonts: Jost from npm's @fontsource/jost (WOFF, latin)
# turned into the three .ttf files it opens, with the OFL licence, in
# build/fonts; the build copies them beside each executable.
dusk_install_fonts() {
  local src="$DUSK_ROOT/build/node/node_modules/@fontsource/jost" out="$DUSK_ROOT/build/fonts"
  [ -d "$src/files" ] || { dusk_log "no @fontsource/jost in build/node"; return 1; }
  mkdir -p "$out"
  local pair from to
  for pair in 800-italic:Jost-ExtraBoldItalic 700-normal:Jost-Bold 500-normal:Jost-Medium; do
    from="$src/files/jost-latin-${pair%%:*}.woff" to="$out/${pair##*:}.ttf"
    [ -f "$to" ] && [ "$to" -nt "$from" ] && continue
    /usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); f.flavor = None; f.save(sys.argv[2] + ".tmp")' "$from" "$to" &&
      mv "$to.tmp" "$to" || return 1
  done
  cp "$src/LICENSE" "$out/Jost-OFL.txt"
}

dusk_install() { dusk_install_apt; dusk_install_npm; dusk_install_fonts; }

# dusk_build KIND [targets...]: configure once, then build with every core.
# The asan kind is clang's, and its tools' output is compared with the g++
# release build's (build/release, its peer). clang-release, the release kind
# built by clang, has the same peer.
dusk_build() {
  local kind=$1; shift
  local dir="$DUSK_ROOT/build/$kind" cc=gcc cxx=g++ dkind=$kind extra=()
  if [ "$kind" = asan ]; then cc=clang cxx=clang++ extra=(-DDUSK_PEER_BUILD="$DUSK_ROOT/build/release"); fi
  if [ "$kind" = clang-release ]; then
    cc=clang cxx=clang++ dkind=release extra=(-DDUSK_PEER_BUILD="$DUSK_ROOT/build/release")
  fi
  # A folder configured for another compiler (the asan kind was g++'s) is
  # made again: CMake keeps a folder's compiler for good.
  if [ -f "$dir/CMakeCache.txt" ]; then
    local was; was=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
    [ "${was##*/}" = "$cxx" ] || rm -rf "$dir"
  fi
  if [ ! -f "$dir/build.ninja" ] ||
     { [ ${#extra[@]} -gt 0 ] && ! grep -q '^DUSK_PEER_BUILD:' "$dir/CMakeCache.txt"; }; then
    CC=$cc CXX=$cxx cmake -S "$DUSK_ROOT" -B "$dir" -G Ninja -DDUSK_KIND="$dkind" "${extra[@]}" >/dev/null
  fi
  cmake --build "$dir" -j "$DUSK_JOBS" "$@"
}
