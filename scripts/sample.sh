#!/usr/bin/env bash
# Installs what the build needs, builds the program and the sample data
# folder's maker, makes the sample folder and starts the program on it, with
# its packs cooked beside it, all under build/sample/. Arguments go to the
# program. The folder is made again only when the maker changed since.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dusk_install
dusk_build release --target duskmantle dusk_make_data_folder
bin="$DUSK_ROOT/build/release/bin"
sample="$DUSK_ROOT/build/sample"
if [ ! -f "$sample/data/manifest.sexp" ] || [ "$bin/dusk_make_data_folder" -nt "$sample/data/manifest.sexp" ]; then
  dusk_log "making the sample data folder in $sample/data"
  rm -rf "$sample/data" "$sample/cooked"
  "$bin/dusk_make_data_folder" "$sample/data"
fi
exec "$bin/duskmantle" --data "$sample/data" --cooked "$sample/cooked" "$@"
