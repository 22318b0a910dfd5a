#!/usr/bin/env bash
# The walls between folders, in two graphs:
#  - the include graph of platform/, framework/, src/ and tools/ (folder to
#    folder, from the #include "..." lines);
#  - the link graph of the libraries and programs those folders' CMake files
#    define (from dusk_library, dusk_executable and target_link_libraries).
# Fails on an include or a link that goes up a layer or sideways against the
# house layout, unless it is one of the layout's own edges across the layers;
# fails on any cycle of libraries. Exit 0 when clean.
#   scripts/check-includes.sh               check the tree
#   scripts/check-includes.sh --graph       also print every edge with its count
#   scripts/check-includes.sh --root DIR    check another tree laid out the same way
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec python3 - "$root" "$@" <<'PY'
import os, re, sys
from collections import defaultdict

args = sys.argv[2:]
root = sys.argv[1]
if "--root" in args:
    root = os.path.abspath(args[args.index("--root") + 1])
show_graph = "--graph" in args

# Layers, bottom to top: a folder may use any folder of a lower layer.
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
    "tools/lumek_host": 2.5,  # the framework's example host: the framework only
}

# Inside lumek one order of its folders: lsexp and core at the bottom, the
# data modules over them, the menu and session machinery, then the context
# that gathers them all with the facade (framework/lumek).
FRAMEWORK_LAYERS = {
    "framework/lsexp": 0, "framework/core": 1, "framework/settings": 2,
    "framework/profiles": 3, "framework/input": 3, "framework/layouts": 3, "framework/mods": 3,
    "framework/video": 3, "framework/menus": 4, "framework/debug": 4, "framework/sessions": 5, "framework/lumek": 6,
}

# The game's folders use one another one way only: each may use those of a
# lower rank here, never its own rank or a higher one, so the game layer
# has no cycle. The story and the garage hold the rules; the saves keep the
# story's progress; the fight record carries a save's profile; the reports
# carry the fight record; PC CONFIG counts the reports; the setup window asks
# for the reports' consent; the battle records the fight and reads the
# story's barks; the front end drives them all.
GAME_ORDER = {
    "src/story": 0, "src/garage": 0, "src/effects": 0,
    "src/saves": 1, "src/versus": 2, "src/reports": 3, "src/settings": 4, "src/battle": 4, "src/import": 4,
    "src/frontend": 5,
}

# The edges across the layers that the house layout lists, each behind its
# one small header: (including file or folder prefix, included header).
ALLOWED = [
    # The frame counters and report: fed by the renderer, the UI kit and the run loop.
    ("src/render/", "src/app/perf.h"), ("src/ui/", "src/app/perf.h"),
    # The program's folder and the timing scope the UI kit offers lower layers.
    ("src/render/", "src/ui/ui.h"),
    # The matrix and vector helpers: audio and any layer that needs them.
    ("src/", "src/render/mat4.h"),
    # The parsed command line: the first-run import and the talk tool.
    ("src/import/", "src/app/options.h"), ("src/story/talk_tool.", "src/app/options.h"),
    # The cook writes packs, the pack library re-cooks stale ones.
    ("src/cook/", "src/packs/"), ("src/packs/", "src/cook/"),
]

# The same edges in the link graph: (linking folder prefix or target, linked
# target or folder prefix).
ALLOWED_LINKS = [
    ("src/render/", "dusk_app_perf"), ("dusk_ui_kit", "dusk_app_perf"), ("dusk_ui", "dusk_app_perf"),
    ("src/render/", "dusk_ui"),
    ("src/", "dusk_render_math"),
    ("src/import/", "dusk_app"), ("dusk_talk_tool", "dusk_app"),
    ("src/cook/", "src/packs/"), ("src/packs/", "src/cook/"),
]

# Edges a Part's own signatures require although the layout does not list
# them, each with why; they are shown, not failed. Any other edge up or
# sideways fails. Keep it short: what belongs lower moves lower.
KNOWN = [
    ("src/ui/ui_kit.cpp", "src/app/options.h", "Ui::load takes the Options"),
    ("src/ui/", "src/render/render.h", "Ui::load takes the Renderer; the kit's frame submit hands it the quads"),
    ("src/ui/", "src/render/frame_records.h",
     "the kit fills the frame's sprite quads and view fit, plain records the renderer reads"),
    ("src/ui/ui_kit.cpp", "src/audio/audio.h", "Ui::load takes the Audio; the kit's sound calls play through it"),
    ("src/frontend/frontend.cpp", "src/app/perf.h", "frontend_tick adds its time to the \"menus\" slot"),
    ("src/settings/settings_apply.cpp", "src/app/perf.h", "settings_pace_frame closes the frame's timing first"),
    ("src/effects/", "src/battle/motion_marks.h",
     "fx_step reads the fighters' motion marks from the battle's scene library, which links no fight run"),
    ("src/effects/", "src/battle/draw_lists.h",
     "the effects append their scene items through scene_emit_model_items, in the battle's scene library"),
    ("src/effects/", "src/battle/texture_sets.h",
     "effect model sets upload through scene_upload_model_set and keep its ModelMeshes"),
    ("src/effects/effect_assets.cpp", "src/battle/scenery.h",
     "fx_load_assets reads the Scenery's manifest, texture cache and number map"),
    ("src/effects/overlay_models.cpp", "src/battle/hud.h", "fx_draw_models draws the HUD's first-person record"),
    ("src/effects/", "src/battle/scene_queries.h",
     "the lamps ask the stage zone and the fighter's own-view flag of the battle's scene library"),
    ("src/reports/", "src/app/build_info.h", "every report carries the build identity and its user agent the version"),
    ("src/reports/", "src/app/run_log.h", "the session marker, each report and the crash file name the run log"),
    ("src/import/setup_window.cpp", "src/app/build_info.h", "the setup window's footer names the build"),
    ("src/story/town_", "src/frontend/",
     "the town hub's hooks run on the FrontEnd's per-screen record, exit code and menu input; the front end links them"),
    ("src/story/town_map.cpp", "src/garage/shop_dealer.h", "the map's dealer spots remember the dealer through the shop"),
    ("src/story/music_", "src/frontend/",
     "the music shop and the media player run on the FrontEnd's per-screen record and menu input as the town's do"),
    ("src/story/town_keep_vt.", "src/versus/vs_files.h", "the keep-VT screen lists, writes and deletes the versus build files"),
    ("src/story/town_keep_vt.cpp", "src/garage/garage.h",
     "the keep button asks garage_status for a garage with body, legs and chip"),

    ("src/garage/model_stand", "src/battle/",
     "the model stand assembles, poses and draws machines through the battle's machine model and scene passes"),
    ("src/garage/stand_loading.cpp", "src/battle/scenery.h", "the stand's textures live in a Scenery's tables"),
    ("src/garage/stand_loading.cpp", "src/app/perf.h", "the stand's load times are run_perf_now readings"),
    ("src/garage/", "src/frontend/frontend.h",
     "the garage screens work on the FrontEnd's record by header; the front end links them"),
    ("src/garage/", "src/story/story.h",
     "the shops change the money through story_add_money and read the day's stock row and tournament wins"),
    ("src/versus/lobby", "src/frontend/frontend.h",
     "the versus lobby's hooks run on the FrontEnd's lobby record, seat table and exit code; the front end links them"),
    ("src/versus/lobby.cpp", "src/settings/pc_art.h", "the lobby's seat panels name their devices in the PC text font"),
]
KNOWN_LINKS = [
    ("dusk_ui_kit", "dusk_render", "Ui::load takes the Renderer"),
    ("dusk_ui_kit", "dusk_audio", "Ui::load takes the Audio"),
    ("dusk_frontend", "dusk_app_perf", "frontend_tick adds its time to the \"menus\" slot"),
    ("dusk_settings", "dusk_app_perf", "settings_pace_frame closes the frame's timing first"),
    ("dusk_effects", "dusk_battle_scene", "fx_step reads the fighters' motion marks; the draws emit scene items"),
    ("dusk_reports", "dusk_app", "the build identity and the run log's path"),
    ("dusk_garage_stand", "dusk_battle_models", "the stand's machines are the battle's machine models and scene passes"),
    ("dusk_garage_stand", "dusk_app_perf", "the stand's load times are run_perf_now readings"),
    ("dusk_garage_screens", "dusk_story", "the shops' money, day stock rows and tournament wins are the story's"),
    ("dusk_versus_lobby", "dusk_pc_art", "the lobby's seat panels name their devices in the PC text font"),
    ("dusk_town_menus", "dusk_vs_files", "the keep-VT screen lists, writes and deletes the versus build files"),
    ("dusk_town_menus", "dusk_garage", "the keep button asks garage_status for a garage with body, legs and chip"),
]


def folder(path):
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform"
    return "/".join(parts[:2])


def outer(f):
    return LAYERS["framework"] if f.startswith("framework/") else LAYERS.get(f)


def direction(a, b):
    """'down', 'up', 'sideways' or 'unknown' for folder a using folder b."""
    la, lb = outer(a), outer(b)
    if la is None or lb is None:
        return "unknown"
    if a.startswith("framework/") and b.startswith("framework/"):
        la, lb = FRAMEWORK_LAYERS.get(a), FRAMEWORK_LAYERS.get(b)
        if la is None or lb is None:
            return "unknown"
    elif la == lb == LAYERS["src/frontend"]:
        la, lb = GAME_ORDER.get(a), GAME_ORDER.get(b)
        if la is None or lb is None:
            return "unknown"
    if lb < la:
        return "down"
    return "up" if lb > la else "sideways"


bad, known_seen, known_used = [], [], set()

# ---- the include graph ----
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:platform|framework|src|tools)/[^"]+)"')
edges = defaultdict(list)  # (from folder, to folder) -> [(file, header)]
for top in ("platform", "framework", "src", "tools"):
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        for name in files:
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            with open(full, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and folder(rel) != folder(m.group(1)):
                        edges[(folder(rel), folder(m.group(1)))].append((rel, m.group(1)))

for (a, b), uses in sorted(edges.items()):
    way = direction(a, b)
    if way == "down":
        continue
    rest = []
    for file, header in uses:
        if any(file.startswith(x) and header.startswith(y) for x, y in ALLOWED):
            continue
        hit = next((k for k in KNOWN if file.startswith(k[0]) and header.startswith(k[1])), None)
        if hit is not None:
            known_used.add(hit)
            known_seen.append(f"known include: {file} -> {header} ({hit[2]})")
        else:
            rest.append(f"    {file} includes {header}")
    if rest:
        what = "folder missing from the layer table" if way == "unknown" else f"goes {way}"
        bad.append(f"not allowed: include {a} -> {b}: {what}\n" + "\n".join(rest))

# ---- the link graph ----
CALL = re.compile(r"\b(dusk_library|dusk_executable|add_library|add_executable|target_link_libraries)\s*\(")
KEYWORDS = {"SOURCES", "LIBS", "PUBLIC_LIBS", "INCLUDES", "STRICT_FP", "HOT", "INTERFACE", "STATIC",
            "PUBLIC", "PRIVATE", "EXCLUDE_FROM_ALL", "SHARED", "OBJECT", "IMPORTED", "ALIAS", "GLOBAL"}


def calls(text):
    text = re.sub(r"#[^\n]*", "", text)
    for m in CALL.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield m.group(1), text[m.end():i - 1].split()


target_folder = {}
links = []  # (from target, to name)
for top in ("platform", "framework", "src", "tools"):
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        if "CMakeLists.txt" not in files:
            continue
        rel = os.path.relpath(dirpath, root)
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for kind, words in calls(text):
            if not words:
                continue
            name, rest = words[0], words[1:]
            if kind == "target_link_libraries":
                links += [(name, w) for w in rest if w not in KEYWORDS]
                continue
            target_folder[name] = folder(rel + "/x")
            section = None
            for w in rest:
                if w in ("SOURCES", "LIBS", "PUBLIC_LIBS", "INCLUDES"):
                    section = w
                elif w not in KEYWORDS and section in ("LIBS", "PUBLIC_LIBS"):
                    links.append((name, w))

graph = defaultdict(set)
for a, b in links:
    if a in target_folder and b in target_folder and a != b:
        graph[a].add(b)
    elif a == b:
        bad.append(f"not allowed: link cycle: {a} links itself")


def matches(pattern, target):
    return target_folder[target].startswith(pattern.rstrip("/")) if pattern.endswith("/") else pattern == target


for a in sorted(graph):
    for b in sorted(graph[a]):
        fa, fb = target_folder[a], target_folder[b]
        if fa == fb:
            continue
        way = direction(fa, fb)
        if way == "down":
            continue
        if any(matches(x, a) and matches(y, b) for x, y in ALLOWED_LINKS):
            continue
        hit = next((k for k in KNOWN_LINKS if matches(k[0], a) and matches(k[1], b)), None)
        if hit is not None:
            known_used.add(hit)
            known_seen.append(f"known link: {a} -> {b} ({hit[2]})")
            continue
        what = "folder missing from the layer table" if way == "unknown" else f"goes {way}"
        bad.append(f"not allowed: link {a} ({fa}) -> {b} ({fb}): {what}")

# Cycles of targets (Tarjan's strongly connected components).
index, low, on, stack, comps, counter = {}, {}, set(), [], [], [0]


def strong(v):
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on.add(v)
    for w in sorted(graph[v]):
        if w not in index:
            strong(w)
            low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop()
            on.discard(w)
            comp.append(w)
            if w == v:
                break
        comps.append(sorted(comp))


sys.setrecursionlimit(10000)
for v in sorted(target_folder):
    if v not in index:
        strong(v)
for comp in comps:
    if len(comp) > 1:
        bad.append("not allowed: link cycle: " + " <-> ".join(comp))

if show_graph:
    for (a, b), uses in sorted(edges.items()):
        print(f"{len(uses):4d} {a} -> {b}")
    for a in sorted(graph):
        for b in sorted(graph[a]):
            print(f"link {a} ({target_folder[a]}) -> {b} ({target_folder[b]})")
for line in known_seen:
    print(line)
for line in bad:
    print(line)
for x, y, r in [k for k in KNOWN + KNOWN_LINKS if k not in known_used]:
    print(f"note: the known edge {x} -> {y} is gone; drop it from the list")
sys.exit(1 if bad else 0)
PY
