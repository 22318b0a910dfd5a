// The model stand: the one 3D display of the garage and shop screens. It
// shows a machine, one part, or up to six extra machines side by side at one
// of seven stand places, turning by itself and by a pointer drag, and draws
// them into the Ui's 3D model pass.
//
// Threads: everything here runs on the main thread. A machine missing from
// the model cache is assembled on the main thread, its pack entries are read
// by one worker task started for that load (it owns the load's model and
// sources and touches nothing else), and its textures are uploaded on the
// main thread when the result is taken. At most one load runs and at most
// one request (the newest) waits. Every state change runs
// garage_stand_wait before the screen's packs close, so a worker never reads
// a closed pack. No exception leaves the stand: a worker's error and a
// failed thread start print "model stand: " with the text and fail the key.
//
// A stand whose layout tables or core assets are missing prints one line and
// stays off for the run; screens work on without the 3D view. A key that
// failed once is never tried again.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/battle/machine_model.h"
#include "src/garage/parts_catalog.h"
#include "src/render/mat4.h"
#include "src/ui/anchors.h"

struct Ui;
struct Scenery;

// Stand places, the number each screen passes when it opens.
enum StandPlace : int32_t {
  kStandHub = 0,
  kStandStock = 1,
  kStandDealer = 2,
  kStandMarket = 3,
  kStandTuning = 4,
  kStandSpec = 5,
  kStandHangar = 6,
  kStandPlaces = 7,
};

inline constexpr int32_t kStandSlots = 6;

// The row the machine assembly reads: part ids as the fighter table's build
// rows hold them (body, legs, arm a, arm b, back a, back b), colour, sticker.
using StandBuildRow = FighterBuildRow;

// One extra machine (used machines, dealer offers).
struct StandSlot {
  BuildRow row;
  bool filled = false;  // the row is to be shown
  const MachineModel* model = nullptr;
  bool shown = false;
  Vec3 position = {0, 0, 0};
  float yaw = 0;
};

// One thing to draw.
struct StandItem {
  const MachineModel* model = nullptr;
  float position[3] = {0, 0, 0};
  float yaw = 0;        // radians
  int32_t spread = -1;  // negative: whole; 6: spread_b; other: spread_a
  bool parts[6] = {};   // drawn parts when spread
  int32_t fit = -1;     // part place, -1 none
  float scale = 1;
};

// The one running load.
struct StandLoad {
  std::string key;
  uint64_t start = 0;  // run_perf_now
  std::unique_ptr<MachineModel> model;
  MachineSources job;
  std::future<bool> result;
};

struct StandRequest {
  bool pending = false;
  std::string key;
  StandBuildRow row;
  bool loose = false;
};

// Starts the worker of one load; the stand's own launch is std::async on a
// thread of its own. Tests put a failing or slow launch here.
using StandLaunch = std::function<std::future<bool>(std::function<bool()>)>;

struct ModelStand {
  bool ready = false;
  bool off = false;
  AssetManifest manifest;
  FighterTable fighters;  // the assembly reads its last build row (build_rows)
  // The pass builders read textures through a Scenery: its texture cache and
  // number map are the stand's textures and texture sets.
  std::unique_ptr<Scenery> scene;
  float places[kStandPlaces][5] = {};  // x, y, z, start yaw, spin (degrees a tick)
  Vec3 lights[kStandPlaces] = {};
  float spread_a[6][6] = {};
  float spread_b[6][6] = {};
  std::vector<std::array<float, 6>> part_places;  // x, y, z, turns about x, y, z
  std::vector<int32_t> fit_body, fit_leg, fit_arm, fit_back;
  int32_t class_points[kStandPlaces] = {-1, -1, -1, -1, -1, -1, -1};
  std::map<std::string, std::unique_ptr<MachineModel>> cache;
  std::set<std::string> failed;
  StandRequest request;
  std::unique_ptr<StandLoad> load;
  StandLaunch launch;  // empty: std::async
  int32_t place = 0;
  bool changed = false;
  BuildRow shown;
  const MachineModel* machine = nullptr;
  bool loose = false;
  bool present[6] = {};
  int32_t part_kind = -1;
  int32_t part_id = -1;
  const MachineModel* part = nullptr;
  int32_t part_fit = -1;
  int32_t part_grow = 0;
  float machine_yaw = 0, part_yaw = 0;
  float spin = 0;
  Vec3 machine_position = {0, 0, 0};
  int32_t clock = 0;
  StandSlot slots[kStandSlots];
  int32_t selected = -1;
  UiRect drag_rect{340, 96, 640, 330, -1};
  bool dragging = false;
  float last_x = 0;
  float turn = 0;
  bool turning = false;

  ModelStand();
  ~ModelStand();
  ModelStand(const ModelStand&) = delete;
  ModelStand& operator=(const ModelStand&) = delete;

  void clear();
  bool idle() const;
};

// ---- placing and drawing ----

// Resets the stand for place n (over 6: 0), reads the layout tables every
// time and the core assets once; a missing table or asset switches it off.
void garage_stand_load_layout(Ui& ui, ModelStand& stand, int32_t n);
void garage_stand_show(ModelStand& stand, const BuildRow& row);
// Kinds 0..3 ask for one part model; a kind over 3 or a negative id drops it.
bool garage_stand_show_part(ModelStand& stand, int32_t kind, int32_t id);
void garage_stand_set_extras(ModelStand& stand, const BuildRow* rows, int32_t count);
void garage_stand_hide_extras(ModelStand& stand);
void garage_stand_pick_extra(Ui& ui, ModelStand& stand, int32_t n);
// Once a screen tick: loads, placement, the drag and the turning.
void garage_stand_update(Ui& ui, ModelStand& stand);
void garage_stand_drag(Ui& ui, ModelStand& stand);
void garage_stand_draw(Ui& ui, ModelStand& stand);
void garage_stand_draw_items(Ui& ui, ModelStand& stand, const StandItem* items, int32_t count);
int32_t garage_stand_fit_point(const ModelStand& stand, int32_t kind, const MachineModel& model);
void garage_build_present_parts(const BuildRow& row, bool (&present)[6]);
// The stand point of a model at the place; false when its class has none.
bool garage_stand_point(const ModelStand& stand, const MachineModel& model, int32_t place, Vec3& out);

// ---- loading (stand_loading.cpp) ----

// The cached model of the row, or none; pending tells that a load for it
// runs or waits. A failed key gives none, not pending.
const MachineModel* garage_stand_model(Ui& ui, ModelStand& stand, const BuildRow& row, bool need_chip,
                                       bool* whole = nullptr, bool* pending = nullptr);
// "%d %d %d %d %d %d %d %d%s": the six model ids, colour, sticker, " parts"
// for a loose machine.
std::string garage_stand_key(const ModelStand& stand, const BuildRow& row, bool loose);
// Finishes a load whose result is ready and starts the waiting request.
void garage_stand_begin(Ui& ui, ModelStand& stand);
// Takes the running load's result (waiting for it) and finishes the load.
void garage_stand_poll_load(Ui& ui, ModelStand& stand);
// Drops the waiting request and finishes a running load, waiting for it.
void garage_stand_wait(Ui& ui, ModelStand& stand);
