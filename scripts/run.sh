#!/usr/bin/env bash
# Installs what the build needs, builds the program and starts it with the
# given arguments.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dusk_install
dusk_build release --target duskmantle
exec "$DUSK_ROOT/build/release/bin/duskmantle" "$@"
