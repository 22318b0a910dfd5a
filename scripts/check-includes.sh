#!/usr/bin/env bash
# The walls between folders: derives the include graph of platform/, framework/,
# src/ and tools/ (folder to folder, from the #include "..." lines) and fails on
# an edge the house layout does not allow. Run from anywhere; exit 0 when clean.
#   scripts/check-includes.sh          check the tree
#   scripts/check-includes.sh --graph  also print every edge with its count
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec python3 - "$root" "$@" <<'PY'
import os, re, sys
from collections import defaultdict

root = sys.argv[1]
show_graph = "--graph" in sys.argv[2:]

# Layers, bottom to top: a folder may include any folder of a lower layer.
LAYERS = {
    "platform": 1,
    "framework": 2,
    "src/packs": 3, "src/cook": 3,
    "src/world": 4,
    "src/render": 5, "src/audio": 5, "src/input": 5, "src/tables": 5, "src/ui": 5, "src/assets": 5,
    "src/frontend": 6, "src/battle": 6, "src/effects": 6, "src/garage": 6, "src/story": 6,
    "src/versus": 6, "src/saves": 6, "src/settings": 6, "src/reports": 6, "src/import": 6,
    "src/app": 7, "tools/fightrec": 7,  # programs: the composition roots
    "tools/extract": 3.5,  # may use layers 1 to 3 only
}

# The edges across the layers that the house allows, each behind one small
# header: (including file or folder prefix, included header).
ALLOWED = [
    ("src/render/", "src/app/perf.h"), ("src/ui/", "src/app/perf.h"),
    ("src/render/", "src/ui/ui.h"),
    # The UI kit reads its image, font and texture-set tables and pushes its
    # draw list through the talk library's loaders and list rules.
    ("src/ui/", "src/story/talk_draw.h"), ("src/ui/", "src/story/talk_images.h"),
    ("src/ui/", "src/story/talk_text.h"),
    # The menus' talk hooks run a talk script in their own screen.
    ("src/ui/menu_anims.", "src/story/talk_runner.h"), ("src/ui/menu_anims.", "src/story/talk_layout.h"),
    # Ui::load takes the run options (the data folder).
    ("src/ui/ui_kit.cpp", "src/app/options.h"),
    # The kit's sound and music calls play through the audio engine.
    ("src/ui/ui_kit.cpp", "src/audio/audio.h"),
    ("src/", "src/render/mat4.h"),
    # The UI kit fills the renderer's frame records and, where its frame submit
    # and anchors hand the quads over, upload its textures and read the views,
    # calls the renderer.
    ("src/ui/", "src/render/frame_records.h"),
    ("src/ui/ui_kit.cpp", "src/render/render.h"), ("src/ui/anchors.cpp", "src/render/render.h"),
    ("src/ui/anchor_quads.cpp", "src/render/render.h"),
    ("src/import/", "src/app/options.h"), ("src/story/talk_tool.", "src/app/options.h"),
    ("src/cook/", "src/packs/"), ("src/packs/", "src/cook/"),
    # The front end asks the story where a state change leads and runs the
    # talk scripts; its tick is timed into the frame's menus slot.
    ("src/frontend/", "src/story/"), ("src/frontend/", "src/app/perf.h"),
    # The town screens' name entry draws from the front end's record and
    # queues the typed codes on it.
    ("src/story/town_name_entry.", "src/frontend/frontend.h"),
    ("src/story/town_name_entry.", "src/frontend/name_entry.h"),
    # The front end owns the parts catalogue, and its developer builds store
    # presets into the garages; its load starts a new game's progress.
    ("src/frontend/", "src/saves/saves.h"), ("src/frontend/", "src/garage/parts_catalog.h"), ("src/frontend/talk_skip.cpp", "src/garage/garage.h"),
    # The front end holds the save menus' slot view and the saves' record of
    # the game options; its menus place the PC CONFIG entries. The slot view
    # and the PC CONFIG pieces work on the front end's record (save_apply_slot
    # installs a slot into it), read the jukebox and the date digits, and the
    # pause entries count the report service.
    ("src/frontend/", "src/saves/save_slots.h"), ("src/frontend/", "src/settings/pcconfig.h"),
    ("src/frontend/", "src/settings/pcconfig_help.h"),
    ("src/saves/save_slots.", "src/frontend/frontend.h"), ("src/saves/save_slots.cpp", "src/story/music.h"),
    ("src/saves/save_slots.cpp", "src/story/town_text.h"),
    ("src/settings/pcconfig.", "src/frontend/frontend.h"), ("src/settings/pcconfig.cpp", "src/reports/reports.h"),
    # The tick and the event router call the bug-report screen's hooks.
    ("src/frontend/frontend.cpp", "src/reports/reports.h"),
    # The story's battle screen works on the front end's fight fields; the
    # ending follows the first player's fighter.
    ("src/story/town_battle.", "src/frontend/frontend.h"), ("src/frontend/ending.", "src/battle/battle_seats.h"),
    # The fight record between the game's subsystems, as the calls are named:
    # the battle run's recorder appends each step under the record's lock and
    # stores the battle hash of the World after it; problem reports and the
    # crash handler carry the record; the record writes the new-game profile
    # of the saves in place of the player's typed names. The recorder's own
    # record is plain World data (src/world/recorder.h), so the fight record
    # never includes the battle run.
    ("src/battle/fight_recorder.", "src/versus/fightrec.h"),
    ("src/battle/fight_recorder.", "src/versus/world_hash.h"),
    ("src/reports/", "src/versus/fightrec.h"),
    ("src/versus/fightrec.", "src/saves/saves.h"),
    # The front end holds the versus lobby that the versus fight start reads.
    ("src/frontend/frontend.h", "src/versus/lobby.h"), ("src/battle/versus.", "src/versus/lobby.h"),
    # A new game's progress starts from the story's own reset.
    ("src/saves/saves.cpp", "src/story/story.h"),
    # The battle run takes the game record and the front end the run loop
    # hands it (the World, the fight request and the tables) and gives the
    # fight the story's bark id list.
    ("src/battle/battle.cpp", "src/app/state.h"), ("src/battle/battle.cpp", "src/frontend/frontend.h"),
    ("src/battle/battle.cpp", "src/story/talk_barks.h"),
]

# Inside lumek the same rule, one order of its folders: lsexp and core at the
# bottom, the data modules over them, the menu and session machinery, then the
# context that gathers them all with the facade (framework/lumek).
FRAMEWORK_LAYERS = {
    "framework/lsexp": 0, "framework/core": 1, "framework/settings": 2,
    "framework/profiles": 3, "framework/input": 3, "framework/layouts": 3, "framework/mods": 3,
    "framework/video": 3, "framework/menus": 4, "framework/sessions": 5, "framework/lumek": 6,
}

# Edges that still go up, each with why it is not mended yet: (from, to) ->
# reason. They are shown, not failed; any other edge up or sideways fails.
# Empty: keep it so, by moving what belongs lower to the lower layer.
KNOWN = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:platform|framework|src|tools)/[^"]+)"')

def folder(path):
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform"
    return "/".join(parts[:2])

edges = defaultdict(list)  # (from folder, to folder) -> [(file, header)]
for top in ("platform", "framework", "src", "tools"):
    base = os.path.join(root, top)
    for dirpath, _, files in os.walk(base):
        for name in files:
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            with open(full, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    a, b = folder(rel), folder(m.group(1))
                    if a != b:
                        edges[(a, b)].append((rel, m.group(1)))

def layer(f):
    if f.startswith("framework/"):
        return FRAMEWORK_LAYERS.get(f)
    return LAYERS.get(f)

def outer(f):
    return LAYERS["framework"] if f.startswith("framework/") else LAYERS.get(f)

def allowed_by_header(file, header):
    return any(file.startswith(a) and header.startswith(b) for a, b in ALLOWED)

bad, debts = [], []
for (a, b), uses in sorted(edges.items()):
    inside = a.startswith("framework/") and b.startswith("framework/")
    la, lb = (layer(a), layer(b)) if inside else (outer(a), outer(b))
    if la is None or lb is None:
        bad.append(((a, b), uses, "folder missing from the layer table"))
        continue
    if lb < la:
        continue
    rest = [u for u in uses if not allowed_by_header(*u)]
    if not rest:
        continue
    why = "goes up a layer" if lb > la else "goes sideways"
    (debts if (a, b) in KNOWN else bad).append(((a, b), rest, why))

if show_graph:
    for (a, b), uses in sorted(edges.items()):
        print(f"{len(uses):4d} {a} -> {b}")
for (a, b), uses, why in debts:
    print(f"known: {a} -> {b} ({KNOWN[(a, b)]})")
for (a, b), uses, why in bad:
    print(f"not allowed: {a} -> {b}: {why}")
    for file, header in uses:
        print(f"    {file} includes {header}")
for key in sorted(set(KNOWN) - {d[0] for d in debts}):
    print(f"note: the known edge {key[0]} -> {key[1]} is gone; drop it from the list")
sys.exit(1 if bad else 0)
PY
