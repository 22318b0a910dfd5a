#!/usr/bin/env bash
# Builds the release kind, runs every benchmark in build/release/bench and
# prints one line per figure: ours, the peer, the ratio and the goal.
#
# A benchmark becomes a figure by reporting user counters, higher is better:
#   ours           our figure (a rate: MB/s, blocks/s, frames/s, x real time)
#   peer           the same measured on the peer in the same run (optional)
#   quality_ours   optional, with quality_peer: ours must not be lower
# and says what the numbers are in its label. The ratio is ours / peer, or
# ours alone without a peer. Figures are named "binary:benchmark"; a figure
# missing from the table below is still printed, with no goal. Benchmarks
# written before this convention join through the table's other two forms:
#   binary:benchmark@counter   ours = that counter, no peer; the counters
#                              ns, us and ms are the run's own time a round
#   binary:ours_bench~peer     ours and peer = runs per second of the two
# A goal is the least ratio (a bare number or ">=" and the number), or "<="
# and the most where lower is better (times, and ratios a benchmark reports
# as its time over the peer's).
#
#   scripts/bench.sh [--repetitions N] [--filter REGEX]   (medians of N runs, 3 by default)
# The run ends with the table (figure, ours, peer, ratio, goal, met) and the
# misses by name. The exit status is 1 when a figure of the table misses its
# goal or is not reported; with --filter, only the table's figures whose
# benchmarks the filter selects are held to theirs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Goals, one line per figure: name, least ratio (ours / peer, or ours alone)
# or "<=" and the most, and the goal in words.
# (a quoted here-document: the words may hold any quote)
GOALS=$(cat <<'GOALS_END'
lsexp_bench:BM_ParseVsMemchr                                0.5  parse within 2x of a memchr scan of the same 8 MB
mpeg_video_bench:BM_OursVsLibavcodec                        1.0  MPEG-1 640x480 decode faster than libavcodec, one thread
audio_mix_bench:BM_Mix64VoicesReverbThreeStreams@x_real_time 200 64 voices + reverb + 3 streams at 200x real time, one core
render_bench:BM_FullFrame@fps                               60   1280x960, 2,000 sprites + 500 items at 60 frames/s
bc_bench:BM_EdgesVsSquish/bc1                               1.0  BC1 "edges" at least libsquish best speed, PSNR not lower
bc_bench:BM_EdgesVsSquish/bc3                               1.0  BC3 "edges" at least libsquish best speed, PSNR not lower
collision_bench:BM_GridSegmentTest~BM_BulletRayTest         0.5  grid segment test within 2x of Bullet rayTest
collision_bench:BM_GridLineTest~BM_BulletRayTest            0.5  grid line test within 2x of Bullet rayTest
collision_bench:BM_GridPushSphere~BM_BulletSphereContact    0.5  sphere push-out within 2x of Bullet contactTest
collision_bench:BM_GridSweepBody~BM_BulletSphereContact     0.5  body sweep within 2x of Bullet contactTest
talk_bench:BM_DrawListSort                                  0.667 talk draw list sort of 300 items within 1.5x of std::stable_sort
talk_bench:BM_LoadScript                                    0.5  talk_load_script of a 2,000-script bark.sexp within 2x of parsing its files
talk_bench:BM_LoadScript@ours                               62.5 talk_load_script of a 2,000-script bark.sexp under 16 ms
talk_bench:BM_CanvasRender                                  0.333 talk canvas frame within 3x of SDL_BlitScaled of its items
talk_bench:BM_CanvasRender@ours                             125  talk canvas frame under 8 ms
tables_bench:BM_battle_load_vs_parse                        0.5  battle asset load + stage props within 2x of parsing the same pack entries
garage_bench:BM_load_vs_parse                              0.667  PartsCatalog::load of the cooked fixture within 1.5x of parsing the same entries
garage_stand_bench:BM_StandTickWhileLoading/iterations:20@ratio <=1.5  the longest stand tick while a machine loads on the worker within 1.5x of the longest with it cached
garage_stand_bench:BM_StandTickWhileLoading/iterations:20@longest_ms <=16.7 the longest stand tick while a machine loads below 16.7 ms
effects_bench:BM_PoolUpdateVsPlainLoop@ratio             <=4    a full emitter pool's update (144 x 111 particles, mixed options) within 4x of moving the points plainly
effects_bench:BM_TenThousandUpdatesAllocate@allocations    <=0    no allocation after the first pool update over 10,000 updates
effects_draw_bench:BM_ParticleDrawVsStableSort@ratio     <=1.5  the particle pass over 2,440 instances (billboards and streak copies, sorted, emitted) within 1.5x of std::stable_sort of the same 8-byte keys plus a copy of the instances
effects_draw_bench:BM_TrailDrawVsUpdateMesh@ratio        <=1.3  50 trails drawn in 4 views within 1.3x of 200 update_mesh calls of the unchanged template with their copies into mapped memory
effects_draw_bench:BM_ShotsVsCopy@ratio                  <=3    fx_step_shots plus fx_draw_shots over 1,024 flying shots within 3x of copying the 1,024 World shots (140 bytes each) into a float array
fight_effects_bench:BM_FightEffectsVsWorldStep@ratio     <=0.3  fx_step over 600 steps of the busy six-fighter fight at most 0.3x world_step on the same steps
world_bench:BM_Tick@steps_per_second                       1000 busy fight (6 firing, 1,024 shots, 100 props): copy + step + hashes under 1 ms
world_bench:BM_Tick@x_memcpy                               0    the same step in 335,920-byte memcpys of the run (reported; the goal is the line above)
world_bench:BM_SixThinks~BM_Copy                           1.0  six AI thinks of an even step below one World copy
world_bench:BM_Copy~BM_Memcpy                              0.909  World copy at most 1.1x a memcpy of its 335,920 bytes
world_bench:BM_Hashes@s_per_value                          <=2e-9 part hashes at most 2 ns a folded value
world_bench:BM_ScriptedStep~BM_Memcpy                      0.1    step of six scripted fighters at most 10x a memcpy of the World
battle_bench:BM_BattleRunStep~BM_WorldStepAndCopy          0.909  battle_run_step of the six-AI fight at most 1.1x world_step plus one World copy
battle_bench:BM_BattleRunStep@allocs_per_step               <=0.001 no allocation per battle step once the recorder's lists have grown (the frame timing's samples grow amortised)
battle_sounds_bench:BM_BusySoundStep~BM_WorldStep        33.3   the three per-step sound calls of a busy step at most 3 % of world_step on the same fight
battle_sounds_bench:BM_BusySoundStep@allocations        <=0    the per-step sound calls allocate nothing
battle_view_bench:BM_ViewUpdate~BM_SnapshotMemcpy           0.25   BattleView::update of a six-fighter World at most 4x a memcpy of the two snapshots
battle_view_bench:BM_SixFighterBlends~BM_SixGlmBlends         1.0    six battle_view_fighter blends at most 1.0x the same blends with GLM
scene_sort_bench:BM_SceneSort~BM_StableSort                 0.909  scene_sort_draw_list at most 1.1x std::stable_sort of the same 1500-entry draw list
scene_frame_bench:BM_FrameBuild@frame_share                  <=0.25 CPU frame build of four views of six posed machines within a quarter of the 16.7 ms frame of 60 Hz
scene_frame_bench:BM_FrameBuild@allocs_per_frame             <=0    no allocation in a frame build once the first frame has grown the storage
scene_frame_bench:BM_ModelPose~BM_GlmPoseProducts            0.667  scene_eval_model_pose of the pose rig at most 1.5x the same count of GLM matrix products and inverses
hud_bench:BM_HudDraw~BM_SubmitSprites                        0.5    hud_draw of a busy view at most 2x submitting as many sprites with ui_submit_sprite
hud_bench:BM_HudDraw@allocs_per_frame                        <=0    hud_draw allocates nothing once its lists have their room
hud_bench:BM_HudStep~BM_WorldStep                            20     hud_step of the six-AI fight at most 5% of the world_step it follows
scene_assets_bench:BM_LoadScenery~BM_ReadSceneryEntries       0.667  scenery load of a 2,000-picture battle pack at most 1.5x reading the same pack entries alone
scene_assets_bench:BM_TextureIdsForNames~BM_FindNamedPerName 1.0  picture upload by texture numbers over a 2,000-entry pack no slower than one find_named scan per name
fighter_build_bench:BM_Assemble~BM_Readers                 0.667  six builds assembled within 1.5x of reading their entries
fighter_build_bench:BM_Setup@us                            <=50   six fighter_setups under 50 us
input_seat_pads_bench:BM_BuildSeatPadsFourPads@us          <=20   four seats' pads from binds and virtual pads under 20 us a step
tables_bench:BM_start_tables_vs_parse@ratio                <=2    story and roster load within 2x of parsing their 19 files
story_bench:BM_lineup_vs_world_copy@ratio                  <=0.5  story_build_lineup with full pools at most half a World copy
story_bench:BM_next_state_over_110_rows@us                 <=1    story_next_state over 110 rows under 1 us
trophy_bench:BM_TrophyDrawVsSceneCalls@ratio              <=1.1  town_trophy_draw of a loaded 200-part model within 1.1x of its three scene calls made directly
trophy_bench:BM_TrophyDrawVsSceneCalls@allocs_per_draw    <=0    town_trophy_draw allocates nothing once the first draw has grown its storage
ui_bench:BM_UiSubmitFrame/5000@ratio                       <=4    ui_submit_frame of 5,000 sprites within 4x of Dear ImGui's draw list
ui_glyphs_bench:BM_DrawGlyphs@ratio                        <=3    draw_glyphs of 2,000 glyphs within 3x of Dear ImGui's AddText
versus_fightrec_bench:BM_HashBattle@us                     <=250  battle hash of a live fight under 250 us
versus_fightrec_bench:BM_HashBattle@allocations            <=0    the battle hash allocates nothing
versus_fightrec_bench:BM_PlainLz4@packed_of_lz4            <=0.333 a 36,000-step record packed to a third of plain LZ4's size or less
frontend_bench:BM_SkipChain                                20     skipped talk chain: dry-run updates 20x drawn talk steps
frontend_bench:BM_SkipChain@chain_ms                       <=1.67 ten skips inside one 16.7 ms frame
frontend_screens_bench:BM_TitleUpdate                      1.0    a title update (pages cross-fading) below ui_submit_frame of its list
name_entry_bench:BM_NameEntryUpdate                        1.0    a name-entry update (pages cross-fading) below ui_submit_frame of its list
lumek_layouts_bench:BM_DragVsCopy                          0.5    layout_editor_interact on a 500-object layout mid-drag within 2x of copying the UiLayout
lumek_input_bench:BM_PollFourPads@us                       <=20   menu_poll_input_state with four virtual pads under 20 us a poll
lumek_input_bench:BM_PollFourPads@allocations              <=0    no heap allocation after the first poll
lumek_menus_bench:BM_MenuFrameVsImGui/min_time:1.000 1.0    a 200-item menu frame (update + draw, software renderer, 1280x720) at least as fast as Dear ImGui's 200 buttons
lumek_menus_bench:BM_MenuFrameVsImGui/min_time:1.000@allocations <=0    no heap allocation per menu frame after the first
lumek_browse_bench:BM_BrowseBuildVsFind/min_time:1.000 0.5    the Browse Servers build over 1,000 rooms with a search text within 2x of lower-casing and std::string::find over the same joined texts
lumek_settings_list_bench:BM_SettingsListBuildVsViewSort/min_time:1.000 0.5 the settings list build of a 200-setting category with a search text within 2x of building its settings view and sorting the 200 rows
lumek_settings_list_bench:BM_SettingsListBuildVsViewSort/min_time:1.000@allocation_growth <=0 no allocation growth from one settings list build to the next
extract_source_bench:BM_WalkVsMapInsert                    0.333  disc walk of a 200,000-entry image within 3x of a std::map fill of its keys in walk order
extract_source_bench:BM_ReadU32VsFlat                      0.25   10^7 XbeImage::read_u32 over 8 sections within 4x of memcpy reads from a flat copy
extract_pictures_bench:BM_ParseVsSquish/1                   1.0    256 x 256 DXT1 set decode at least as fast as squish::DecompressImage of its blocks
extract_pictures_bench:BM_ParseVsSquish/5                   1.0    256 x 256 DXT5 set decode at least as fast as squish::DecompressImage of its blocks
extract_pictures_bench:BM_FamilyFourThreadsVsOne/iterations:1 3.0    textures family over 1,304 256 x 256 sets at least 3x faster on 4 threads than on 1
extract_ui_bench:BM_ImagesFourThreadsVsOne/iterations:1 3.0    UI image registry (3,763 sprites over 48 512 x 512 sets) at least 3x faster on 4 threads than on 1
extract_ui_bench:BM_LayoutWriterVsReads                    0.25   UI layout writer over a 586-table catalogue within 4x of the same element reads through XbeImage
extract_models_bench:BM_WriteVsFwrite                      0.333  write_gltf_model of a 40-object, 60,000-vertex set within 3x of one fwrite of its .bin
extract_models_bench:BM_RefuseHugeTables                   1      a set claiming 2^32 - 1 sections refused within 1 s
extract_machine_bench:BM_MotionVsSnprintf                 0.667  motion family over 124 sets of 64 KiB within 1.5x of snprintf("%.9g") of as many floats
extract_machine_bench:BM_HostileMotionRefused/iterations:1@seconds      <=10   a motion set of 60,000 tracks over one 24,575-number curve header refused within 10 s
extract_machine_bench:BM_HostileMotionRefused/iterations:1@peak_mib     <=64   ...its text streamed: peak memory under 64 MiB beyond the input
extract_machine_bench:BM_HostileMotionRefused/iterations:1@text_over_cap <=1.05 ...and at most the cap (32 x its bytes + 1 MiB), one track over at most
extract_machine_bench:BM_HostileBlockCut/iterations:1@seconds           <=10   a 3.9 MB weapon block of 65,535 channels over one curve header cut within 10 s
extract_machine_bench:BM_HostileBlockCut/iterations:1@peak_mib          <=64   ...the table streamed to its file: peak memory under 64 MiB beyond the input
extract_machine_bench:BM_HostileBlockCut/iterations:1@text_over_cap     <=1.05 ...and the whole table at most the block's cap, one channel over at most
extract_png_bench:BM_PngVsLibpng                           0.833  cook_texture_write_png of 256 x 256 within 1.2x of libpng's png_image_write_to_file
extract_png_bench:BM_FourThreadsVsOne                      3      1,000 pictures saved on 4 threads at least 3x as fast as on 1
extract_tables_bench:BM_FamilyVsFieldReads                 0.25   tables family (30 files) on the full-size synthetic XBE into a fresh folder within 4x of reading the same fields through XbeImage
extract_tables_bench:BM_FormatFloatVsToChars               0.125  cook_table_format_float over 10^6 floats within 8x of std::to_chars' shortest form
extract_world_bench:BM_AssetFamiliesFourThreadsVsOne/iterations:2 2.5    collision + nav families (4 grids of 20,000 triangles, 159 graphs of 60 nodes) at least 2.5x faster on 4 threads than on 1 (a host of 4 or more cores)
extract_world_bench:BM_TableFamiliesVsTheirReads            0.2    stages, stage-props, effects and scenes families together within 5x of the same XbeImage reads alone
extract_text_scripts_bench:BM_LooseStringRefsVsMemchr      0.0667 loose-string reference scan over a full-size XBE (6 MiB) within 15x of one memchr pass over the same bytes
extract_text_scripts_bench:BM_UsedByVsMemchr               0.0667 scripts' used-by pass over a full-size XBE (6 MiB) within 15x of one memchr pass over the same bytes
extract_text_scripts_bench:BM_ScanFourThreadsVsOne         2.5    both address scans at least 2.5x faster on 4 threads than on 1 (a host of 4 or more cores)
extract_text_scripts_bench:BM_FamiliesVsScans/iterations:3 0.333  text + scripts families within 3x of their two address scans alone
extract_audio_bench:BM_FamilyFourThreadsVsOne/iterations:2 3.0    audio family over the full synthetic set (4 banks of 50 two-second cues, 89 ten-second stereo tracks, 11 twenty-second ADX movies) at least 3x faster on 4 threads than on 1
extract_audio_bench:BM_ImaVsLibavcodec                      0.667  Xbox IMA decode within 1.5x of libavcodec's adpcm_ima_wav on the same blocks
extract_audio_bench:BM_AdxVsLibavcodec                      0.667  ADX decode within 1.5x of libavcodec's adpcm_adx on the same stream
extract_audio_bench:BM_CraftedBank                          1      a 64 KiB bank claiming 2^32 - 1 cues handled within 1 s
extract_audio_bench:BM_CraftedBank@rss_growth_mib           <=64   and within 64 MiB of peak memory
extract_audio_bench:BM_CraftedAdx                           1      an ADX header claiming 2^32 - 1 frames refused within 1 s
extract_audio_bench:BM_CraftedAdx@rss_growth_mib            <=64   and within 64 MiB of peak memory
settings_pacing_bench:BM_Pace/30@mean_error                <=0.01 paced frames at cap 30: mean period within 1% of the target
settings_pacing_bench:BM_Pace/60@mean_error                <=0.01 paced frames at cap 60: mean period within 1% of the target
settings_pacing_bench:BM_Pace/144@mean_error               <=0.01 paced frames at cap 144: mean period within 1% of the target
settings_pacing_bench:BM_Pace/500@mean_error               <=0.01 paced frames at cap 500: mean period within 1% of the target
settings_pacing_bench:BM_Pace/30@p99_ratio                 <=0.5  p99 of the period error at cap 30 at most half of SDL_Delay's
settings_pacing_bench:BM_Pace/60@p99_ratio                 <=0.5  p99 of the period error at cap 60 at most half of SDL_Delay's
settings_pacing_bench:BM_Pace/144@p99_ratio                <=0.5  p99 of the period error at cap 144 at most half of SDL_Delay's
settings_pacing_bench:BM_Pace/500@p99_ratio                <=0.5  p99 of the period error at cap 500 at most half of SDL_Delay's
settings_pacing_bench:BM_Pace/60@cpu_share                 <=0.25 the wait at cap 60 takes at most a quarter of the period in CPU time
saves_bench:BM_ScanVsParse                                 0.5    save_scan_slots of three full slots within 2x of sexp_parse of their texts
saves_bench:BM_ScanVsParse@scan_ms                         <=16.7 the scan of three full slots inside one 60 Hz tick
reports_bench:BM_ScrubVsRegex                             10   scrub_user_paths over a 48 KiB log tail at least 10x std::regex_replace with its pattern
reports_bench:BM_GameStateVsLock                           0.5  report_set_game_state with nothing changed within 2x of one mutex lock and unlock
import_bench:BM_DriverShare/iterations:5@driver_percent             <=1    the extract driver's own share (progress, manifests, join) of a 1,927-asset import under 1 %
setup_frame_bench:BM_SetupFrame/min_time:0.500@setup_over_bare        <=3    a setup window frame with a warm text cache at most 3x a bare clear and present
pcconfig_bench:BM_PcConfigTick@ratio                       0.5  a PC CONFIG tick (runner and a ten-row page drawn) within 2x of the options screen's tick on the same Ui
pcconfig_bench:BM_PcConfigTick@allocations              <=0    no allocation a PC CONFIG tick once the rows' strings have grown
mod_watch_bench:BM_CollectVsFind/min_time:1.000            0.667 one mods change check of 100 mods x 1,000 files within 1.5x of find -printf '%T@ %p\n' of the tree
lumek_room_server_bench:BM_GetRoomVsCurl                    0.667 a room lookup through room_server_get within 1.5x of libcurl fetching the same path on loopback
lumek_room_server_bench:BM_PostTakeWhileRequestRuns/iterations:2000@post_us <=10 posting to the room request worker while its thread is inside a request under 10 microseconds
lumek_room_server_bench:BM_PostTakeWhileRequestRuns/iterations:2000@take_us <=10 taking from the room request worker while its thread is inside a request under 10 microseconds
GOALS_END
)

reps=3
filter=.
while [ $# -gt 0 ]; do
  case $1 in
    --repetitions) reps=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "usage: $0 [--repetitions N] [--filter REGEX]" >&2; exit 2 ;;
  esac
done

DUSK_JOBS=${DUSK_JOBS:-$(nproc)}
dusk_log "building the release kind"
dusk_build release >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One core's dependent additions a second, about its clock: far below the
# machine's rated clock, or far apart before and after, says the host was not
# calm and the figures held to a fixed number are low for it.
host_speed() {
  "$DUSK_ROOT/build/release/bench/host_bench" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys; print("%.2fG" % (json.load(sys.stdin)["benchmarks"][0]["ours"] / 1e9))' ||
    echo "unknown"
}
dusk_log "load before: $(cut -d' ' -f1-3 /proc/loadavg); one core: $(host_speed) dependent additions a second"
for b in "$DUSK_ROOT"/build/release/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  [ "$name" = host_bench ] && continue
  dusk_log "running $name"
  (cd "$DUSK_ROOT/build/release" &&
     DUSK_SOURCE_DIR="$DUSK_ROOT" DUSK_BINARY_DIR="$DUSK_ROOT/build/release" \
     "$b" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
          --benchmark_filter="$filter" --benchmark_format=json --benchmark_out="$out/$name.json" \
          --benchmark_out_format=json >/dev/null 2>"$out/$name.log") ||
    { echo "== $name failed:" >&2; tail -5 "$out/$name.log" >&2; }
done
dusk_log "load after: $(cut -d' ' -f1-3 /proc/loadavg); one core: $(host_speed) dependent additions a second"

GOALS="$GOALS" FILTER="$filter" python3 - "$out" <<'EOF'
import json, os, re, sys, glob

flt = os.environ.get("FILTER", ".")
negative = flt.startswith("-")
flt_rx = re.compile(flt[1:] if negative else flt)

def selected(key):
    """The benchmarks a table key reads all run under --filter."""
    if flt == ".":
        return True
    name = key.split(":", 1)[1].split("@", 1)[0]
    return all((flt_rx.search(n) is None) == negative for n in name.split("~"))

goals = {}
order = []
for line in os.environ["GOALS"].strip().splitlines():
    key, goal, words = line.split(None, 2)
    most = goal.startswith("<=")
    goals[key] = (float(goal[2:] if goal[:2] in ("<=", ">=") else goal), most, words)
    if selected(key):
        order.append(key)

runs_by = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    binary = os.path.basename(path)[: -len(".json")]
    try:
        with open(path) as f:
            runs = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        continue
    for r in runs:
        # Medians when repeated, the single run otherwise.
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"])
        for suffix in ("/real_time", "/manual_time"):  # UseRealTime's and UseManualTime's are not part of the figure
            if name.endswith(suffix):
                name = name[: -len(suffix)]
        runs_by[binary + ":" + name] = r

def per_second(r):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r.get("time_unit", "ns")]
    return 1.0 / (r["real_time"] * scale)

def figure(key):
    """(ours, peer or None, the run) of a table key, or None."""
    if "@" in key:
        name, counter = key.split("@", 1)
        r = runs_by.get(name)
        if r and counter in ("ns", "us", "ms"):
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
            return (r["real_time"] * unit[r.get("time_unit", "ns")] / unit[counter], None, r)
        return (r[counter], None, r) if r and counter in r else None
    if "~" in key:
        name, peer = key.split("~", 1)
        r, p = runs_by.get(name), runs_by.get(name.split(":", 1)[0] + ":" + peer)
        return (per_second(r), per_second(p), r) if r and p else None
    r = runs_by.get(key)
    return (r["ours"], r.get("peer"), r) if r and "ours" in r else None

def fmt(v):
    a = abs(v)
    for div, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if a >= div:
            return "%.3g%s" % (v / div, suffix)
    if a == 0 or a >= 1e-3:
        return "%.3g" % v
    return "%.3gu" % (v * 1e6) if a >= 1e-6 else "%.3gn" % (v * 1e9)

met_all = True
rows = []
untabled = sorted(k for k, r in runs_by.items() if "ours" in r and k not in goals)
for key in order + untabled:
    limit, most, words = goals.get(key, (None, False, ""))
    goal = "-" if limit is None else ("<=" if most else ">=") + fmt(limit)
    f = figure(key)
    if f is None:
        rows.append((key, "-", "-", "-", goal, "not reported", words))
        met_all = False
        continue
    ours, peer, r = f
    ratio = ours / peer if peer else ours
    ok = limit is None or (ratio <= limit if most else ratio >= limit)
    note = r.get("label", "")
    if "quality_ours" in r and "quality_peer" in r:
        ok = ok and r["quality_ours"] >= r["quality_peer"]
        note = "quality %.2f vs %.2f%s" % (r["quality_ours"], r["quality_peer"], "; " + note if note else "")
    verdict = "-" if limit is None else ("met" if ok else "MISSED")
    met_all = met_all and ok
    rows.append((key, fmt(ours), fmt(peer) if peer else "-", ("%.2fx" % ratio) if peer else fmt(ratio), goal,
                 verdict, "; ".join(x for x in (words, note) if x)))

# The table comes last, so that it ends the run's output.
W = max(len(row[0]) for row in rows) if rows else 6
line = "%-*s %9s %9s %8s %9s %-12s %s"
print(line % (W, "figure", "ours", "peer", "ratio", "goal", "met", "what"))
for row in rows:
    print(line % ((W,) + row))
missed = [row[0] for row in rows if row[5] in ("MISSED", "not reported")]
print("%d figures held to a goal, %d missed%s" % (sum(1 for row in rows if row[4] != "-"), len(missed),
                                              ": " + ", ".join(missed) if missed else ""))
sys.exit(0 if met_all else 1)
EOF
