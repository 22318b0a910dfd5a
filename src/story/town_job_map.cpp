/*
 * Moves a story area's opponents along the arena's route graph, draws them on the map and runs the
 * two info views. Setup loads the stage table and the graph and places the walkers; step then
 * ages, moves, frees and refills them, and hand over writes their targets into the roster. Walker
 * i belongs to roster entry i, where player -1 is an opponent on the map and -2 an empty place.
 * The random draws here advance world.random, so changing their number or order changes what
 * follows.
 */
#include "src/story/town_job_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "src/frontend/frontend.h"
#include "src/packs/pack_library.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/story/town_area_select.h"
#include "src/story/town_schedule.h"
#include "src/tables/ai_tables.h"
#include "src/tables/roster_figures.h"
#include "src/ui/ui_kit.h"
#include "src/world/pad_ops.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

const std::string kJob = "job";
constexpr uint32_t kGold = 0xFFFFD300u, kMapTint = 0xFF6DFFF1u, kText = 0xFFF0F0F0u;
constexpr float kNearest = 1000.0f;

// Arena x and z are scaled, shifted by mx and my, then turned by theta about the point ox, oy.
// Area 0 is turned by 45 degrees (0.785398 radians), the other two not at all.
struct Projection {
  float theta, scale, mx, my, ox, oy;
};
constexpr Projection kProjection[3] = {{0.785398f, 1.0378719568f, 167, 134, 228, 181},
                                       {0.0f, 1.3878719806f, 232, 167, 0, 0},
                                       {0.0f, 0.7878720164f, 226, 160, 0, 0}};

// The range test comes before the shift because shifting a 32-bit value by 32 or more, or by a
// negative amount, is undefined.
bool in_mask(uint32_t mask, int32_t kind) { return kind >= 0 && kind < 32 && ((mask >> kind) & 1u); }

// A node that can be placed on, picked or followed: in the list, with points.
const RouteNode* usable(const std::vector<RouteNode>& routes, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= routes.size()) return nullptr;
  const RouteNode& n = routes[static_cast<size_t>(i)];
  return n.points.empty() ? nullptr : &n;
}

// The index is clamped, so a node with fewer points than its segments need repeats its last one.
// The node must have at least one point; callers check that first.
void point_of(const RouteNode& n, int64_t i, float out[3]) {
  const int64_t last = static_cast<int64_t>(n.points.size()) - 1;
  const FixedVec3& p = n.points[static_cast<size_t>(std::clamp<int64_t>(i, 0, last))];
  out[0] = static_cast<float>(p.x) / 65536.0f;
  out[1] = static_cast<float>(p.y) / 65536.0f;
  out[2] = static_cast<float>(p.z) / 65536.0f;
}

void set_target(JobMapWalker& w, const float p[3]) {
  w.target_x = p[0];
  w.target_y = p[1];
  w.target_z = p[2];
}

// At least 1, because reset_walker divides by it.
int32_t cadence_of(const Ui& ui) { return std::max(1, ui.cadence); }

// 120 to 235 seconds' worth of updates (20 to 38 for a freed place).
int32_t draw_timer(int32_t& random, int32_t cadence, int32_t base, int32_t spread) {
  // The draw becomes a fraction of the spread, cut to whole updates. At cadence 60 with base 120
  // and spread 115, a fraction of one half gives 7200 + 3450 = 10650 updates.
  const float f =
      static_cast<float>(sim_random_scaled(random, 65536)) / 65536.0f * static_cast<float>(spread * cadence);
  return base * cadence + static_cast<int32_t>(f);
}

// Clears position and on_route as well, so the caller sets the position afterwards and then picks
// a route. The speed comes to 10 arena units over one cadence of updates.
void reset_walker(JobMapWalker& w, const RosterTables& roster, const BuildRecord& build, int32_t cadence) {
  w = JobMapWalker{};
  w.route = -1;
  w.speed = 10.0f / static_cast<float>(cadence);
  w.icon_class = roster.saved_body_class(build);
  w.icon_kind = roster.saved_leg_kind(build);
}

const std::vector<StageEntryPoint>* entry_points(const FrontEnd& fe, int32_t area) {
  if (!fe.job_stages_loaded || area < 0 || area > 2) return nullptr;
  return &fe.job_stages.stages[2 * area].entry_points;
}

// fe.job_routes holds the graph of one stage at a time. Comparing its stage with 2 * area keeps
// walkers off another area's graph and leaves step idle after a failed load.
bool map_ready(const FrontEnd& fe, int32_t area) {
  return fe.world && area >= 0 && area <= 2 && fe.job_route_stage == 2 * area;
}

int32_t ranker_row(int32_t kind, int32_t area) {
  static constexpr int32_t kAreaRankers[3] = {1, 10, 19};
  return kind == 2 ? 0 : kAreaRankers[std::clamp(area, 0, 2)];
}

// Each area has six numbers, an x and y for each of three gates: area 1, gate 2 reads entries 10
// and 11.
void gate_point(Ui& ui, int32_t area, int32_t gate, float& x, float& y) {
  x = static_cast<float>(ui_table_int(ui, kJob, "job_gate_points", 6 * area + 2 * gate, 0));
  y = static_cast<float>(ui_table_int(ui, kJob, "job_gate_points", 6 * area + 2 * gate + 1, 0));
}

// Empty, as a place left without a new ticket.
void clear_place(RosterEntry& e) {
  e = RosterEntry{};
  e.ticket = OpponentTicket{-1, 0, 0, -1, -1};
  // The -2 keeps the place out of the drawing and the count, and makes step look for a new ticket.
  e.player = -2;
}

void draw_value(Ui& ui, int64_t value) {
  const int32_t w = ui.draw_number_at(0, value, 60, 353, 266, kText, 9, 10, 4);
  ui_draw_sprite(ui, 3754, 62 - static_cast<float>(w), 353, 266, 0xFFFFFFFFu, 0, 1);
}

std::string row_text(const std::vector<std::string>& rows, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < rows.size() ? rows[static_cast<size_t>(i)] : std::string();
}

void close_view(Ui& ui, FrontEnd& fe, AreaSelectScreen& r) {
  if (!frontend_menu_cancel(ui)) return;
  ui_play_sound(ui, 0, 8);
  r.info_view = 0;
  fe.screen.phase = kAreaCommand;
}

}  // namespace

// Example for area 1, which has no turn: arena point (0, 0) gives u = 232 and v = 167, so the
// screen point is (466, 240).
void town_job_map_project(int32_t area, float x, float z, float& sx, float& sy) {
  const Projection& p = kProjection[std::clamp(area, 0, 2)];
  const float u = x * p.scale + p.mx - p.ox, v = z * p.scale + p.my - p.oy;
  const float c = std::cos(p.theta), s = std::sin(p.theta);
  sx = u * c + v * s + p.ox + 234.0f;
  sy = v * c - u * s + p.oy + 73.0f;
}

// NaN is caught first because the clamp would let it through, and the clamp comes before the cast
// because casting an out-of-range double is undefined. 1.5 gives 98304.
int32_t town_job_map_fixed(float v) {
  if (std::isnan(v)) return 0;
  const double f = std::round(static_cast<double>(v) * 65536.0);
  return static_cast<int32_t>(std::clamp(f, -2147483648.0, 2147483647.0));
}

void town_job_map_bezier(const float p0[3], const float p1[3], const float p2[3], const float p3[3], float t,
                         float out[3]) {
  const float u = 1 - t;
  // The four weights add up to 1: t = 0 gives p0, t = 1 gives p3, and t = 0.5 weighs the points
  // 0.125, 0.375, 0.375 and 0.125.
  const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
  for (int i = 0; i < 3; ++i) out[i] = a * p0[i] + b * p1[i] + c * p2[i] + d * p3[i];
}

// The target runs ahead and the walker chases it. The target moves on once the walker is within 6
// units (2 on a node of kind 7): along the curve, then to the next segment, then to a linked node.
// This changes the target and the route fields; step does the walking.
void town_job_map_follow(JobMapWalker& w, const std::vector<RouteNode>& routes, int32_t& random) {
  const RouteNode* node = usable(routes, w.route);
  if (!node) return;
  const bool slow = node->kind == 7;
  const float ddx = w.target_x - w.x, ddy = w.target_y - w.y, ddz = w.target_z - w.z;
  // With a height gap above 3 just the horizontal distance counts, so a walker at the wrong height
  // still gets on. A gap of 5 at 4 units across gives 4, which passes the limit of 6; the full
  // distance of 6.4 would not.
  const float d = std::fabs(ddy) > 3 ? std::sqrt(ddx * ddx + ddz * ddz) : std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz);
  if (d >= (slow ? 2.0f : 6.0f)) return;
  w.progress += slow ? 0.05f : 0.2f;
  float p[3];
  if (w.progress < 1) {
    float q[4][3];
    // Segment s uses points 3s to 3s + 3, so neighbours share an end point: segment 0 takes 0 to 3
    // and segment 1 takes 3 to 6.
    for (int k = 0; k < 4; ++k) point_of(*node, 3 * static_cast<int64_t>(w.segment) + k, q[k]);
    town_job_map_bezier(q[0], q[1], q[2], q[3], w.progress, p);
    set_target(w, p);
  } else if (w.segment < w.segments - 1) {
    ++w.segment;
    w.progress = 0;
    point_of(*node, 3 * static_cast<int64_t>(w.segment), p);
    set_target(w, p);
  } else {
    const int64_t n = static_cast<int64_t>(node->links.size());
    if (n == 0) return;  // a dead end: the walker stays with its target
    // A random link is tried first, then the ones after it with wrap-around, until one is usable
    // and not of kind 0, 1 or 7. If none fits, k is back at the start, and that link is taken
    // whatever its kind, as long as it is usable.
    const int64_t start = sim_random_next(random) % n;
    int64_t k = start;
    for (int64_t tried = 0; tried < n; ++tried, k = (k + 1) % n) {
      const RouteNode* next = usable(routes, node->links[static_cast<size_t>(k)]);
      if (next && next->kind != 0 && next->kind != 1 && next->kind != 7) break;
    }
    const int32_t link = node->links[static_cast<size_t>(k)];
    const RouteNode* next = usable(routes, link);
    if (!next) return;
    w.route = link;
    w.segments = next->segments;
    w.segment = 0;
    w.progress = 0;
    point_of(*next, 0, p);
    set_target(w, p);
  }
}

// Puts the walker on the node of an allowed kind that has the point nearest to it, and aims it at
// that point. When nothing matches, the target stays as it was and the route falls back to the
// current one, or to node 0 for a walker not yet on a route.
void town_job_map_pick_route(FrontEnd& fe, int32_t area, JobMapWalker& w, uint32_t mask) {
  int32_t c = 0;
  if (w.on_route) {
    c = std::max(w.route, 0);
  } else {
    w.route = 0;
    if (const std::vector<StageEntryPoint>* eps = entry_points(fe, area))
      for (const StageEntryPoint& e : *eps) {
        const float up = w.y - e.position[1];
        const float hx = w.x - e.position[0], hz = w.z - e.position[2];
        // A fresh walker above an entry point, by less than 10.5 and within 5.97 across, is sent
        // to an entry node whatever mask the caller gave. Standing at exactly the same height does
        // not count.
        if (up > 0 && up < 10.5f && std::sqrt(hx * hx + hz * hz) < 5.97f) mask = kJobKindEntry;
      }
  }
  float best = kNearest;
  float found[3] = {};
  bool any = false;
  const std::vector<RouteNode>& routes = fe.job_routes;
  for (size_t i = 0; i < routes.size(); ++i) {
    const RouteNode& n = routes[i];
    if (!in_mask(mask, n.kind) || n.segments <= 0 || n.points.empty()) continue;
    // The end point of the last segment is left out: a node of 2 segments with 7 points is
    // searched over points 0 to 5.
    const size_t look = std::min(n.points.size(), std::max<size_t>(1, 3 * static_cast<size_t>(n.segments)));
    for (size_t k = 0; k < look; ++k) {
      float p[3];
      point_of(n, static_cast<int64_t>(k), p);
      const float dx = p[0] - w.x, dy = p[1] - w.y, dz = p[2] - w.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The strict comparison keeps the earlier node on a tie, and nodes 1000 units away or more
      // are not taken.
      if (d < best) {
        best = d;
        c = static_cast<int32_t>(i);
        std::copy(p, p + 3, found);
        any = true;
      }
    }
  }
  w.route = c;
  w.segments = static_cast<size_t>(c) < routes.size() ? routes[static_cast<size_t>(c)].segments : 0;
  w.segment = 0;
  w.progress = 0;
  if (any) set_target(w, found);
  w.on_route = 1;
}

// Loads what is missing, then places walkers 1 to 5. After a failed load, or with no opponents in
// the roster, it returns with the walkers untouched; the loaded flags stay unset, so a later call
// tries again.
void town_job_map_setup(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  const int32_t a = r.area;
  if (!fe.world || a < 0 || a > 2) return;
  std::string error;
  if (!fe.job_stages_loaded) {
    if (!ui.packs)
      std::fprintf(stderr, "job map: no packs\n");
    else if (ui.packs->core.read_stage_table(fe.job_stages, error))
      fe.job_stages_loaded = true;
    else
      std::fprintf(stderr, "job map: %s\n", error.c_str());
  }
  if (fe.job_route_stage != 2 * a && ui.packs) {
    // Marked as no stage before loading, so that a failed load can't leave the old stage number on
    // a graph that may have been changed.
    fe.job_route_stage = -1;
    error.clear();
    if (tables_reload_route_graphs(fe.job_routes, *ui.packs, 2 * a, error))
      fe.job_route_stage = 2 * a;
    else
      std::fprintf(stderr, "job map: %s\n", error.c_str());
  }
  World& world = *fe.world;
  RumbleContext& ctx = world.rumble[a];
  const std::vector<RouteNode>& routes = fe.job_routes;
  if (!fe.job_stages_loaded || fe.job_route_stage != 2 * a || routes.empty() || ctx.entrants <= 1) return;
  const int32_t cadence = cadence_of(ui);
  const int32_t count = static_cast<int32_t>(routes.size());
  for (int32_t c = 1; c <= 5 && c < ctx.entrants; ++c) {
    JobMapWalker& w = r.walkers[c];
    reset_walker(w, fe.roster_tables, ctx.roster[c].build, cadence);
    // Starts at a random node and takes the first suitable one from there, wrapping at the end:
    // with 10 nodes and a start of 8 it looks at 8, 9, 0, 1 and so on. If none is suitable the
    // walker stays at the origin.
    const int32_t i = sim_random_below(world.random, count);
    for (int32_t k = 0; k < count; ++k) {
      const RouteNode& n = routes[static_cast<size_t>((i + k) % count)];
      if (n.kind == 0 || n.kind == 1 || n.kind == 6 || n.kind == 7 || n.points.empty()) continue;
      float p[3];
      point_of(n, 0, p);
      w.x = p[0];
      w.y = p[1];
      w.z = p[2];
      break;
    }
    w.timer = draw_timer(world.random, cadence, 120, 115);
    town_job_map_pick_route(fe, a, w, kJobKindsWalk);
  }
}

int32_t town_job_map_opponents(const FrontEnd& fe, const AreaSelectScreen& r) {
  if (!fe.world || r.area < 0 || r.area > 2) return 0;
  const RumbleContext& ctx = fe.world->rumble[r.area];
  int32_t n = 0;
  for (int32_t i = 1; i <= 5 && i < ctx.entrants; ++i) n += ctx.roster[i].player == -1 ? 1 : 0;
  return n;
}

// One update of the map, for tournaments of kind 0. An occupied place ages and walks; an empty one
// counts down to its next ticket. The same timer serves both, and the entry's player field says
// which meaning holds.
void town_job_map_step(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  const int32_t a = r.area;
  if (!map_ready(fe, a)) return;
  World& world = *fe.world;
  RumbleContext& ctx = world.rumble[a];
  const int32_t t = town_area_tournament(r, a);
  if (story_tournament_kind(fe.story_tables, static_cast<uint32_t>(a), t) != 0 || ctx.entrants < 2) return;
  const int32_t cadence = cadence_of(ui);
  for (int32_t i = 1; i <= 5 && i < ctx.entrants; ++i) {
    JobMapWalker& w = r.walkers[i];
    RosterEntry& e = ctx.roster[i];
    const int32_t before = w.timer;
    // Subtracted as unsigned so that it wraps instead of overflowing: the timer can keep falling
    // below zero while the last opponent stays.
    w.timer = static_cast<int32_t>(static_cast<uint32_t>(w.timer) - 1u);
    if (e.player != -2) {
      // The last opponent on the map does not leave. The count is taken anew for each place, so
      // when two are left and both timers run out in one update, the first goes and the second
      // stays.
      if (before <= 0 && town_job_map_opponents(fe, r) > 1) {
        story_rumble_return_ticket(world, fe.story_tables, fe.roster_tables, static_cast<uint32_t>(a), e, false, false);
        e.player = -2;
        w.timer = draw_timer(world.random, cadence, 20, 18);
      }
      town_job_map_follow(w, fe.job_routes, world.random);
      float dir[3] = {w.target_x - w.x, w.target_y - w.y, w.target_z - w.z};
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      // A walker exactly on its target has length 0; it keeps a zero direction and stands still
      // instead of dividing by zero.
      if (len > 0)
        for (float& v : dir) v /= len;
      w.dx = dir[0];
      w.dy = dir[1];
      w.dz = dir[2];
      w.x += w.speed * dir[0];
      w.y += w.speed * dir[1];
      w.z += w.speed * dir[2];
    } else if (before <= 0) {
      OpponentTicket ticket;
      int32_t queue = 0;
      // With no ticket to draw the place stays empty, and as its timer has run out the draw is
      // tried again at the next update.
      if (!story_rumble_draw_ticket(world, static_cast<uint32_t>(a), ticket, queue)) {
        clear_place(e);
        continue;
      }
      // The roster entry is filled first because the walker's icon is derived from the new build.
      story_rumble_fill_roster(world, fe.roster_tables, static_cast<uint32_t>(a), static_cast<uint32_t>(i), ticket,
                               queue);
      reset_walker(w, fe.roster_tables, e.build, cadence);
      w.timer = draw_timer(world.random, cadence, 120, 115);
      e.player = -1;
      const std::vector<StageEntryPoint>* eps = entry_points(fe, a);
      if (eps && !eps->empty()) {
        const StageEntryPoint& p =
            (*eps)[static_cast<size_t>(sim_random_below(world.random, static_cast<int32_t>(eps->size())))];
        w.x = p.position[0];
        w.y = p.position[1];
        w.z = p.position[2];
      }
      // The route is picked after the position is set, since the search measures from where the
      // walker stands.
      town_job_map_pick_route(fe, a, w, kJobKindEntry);
    }
  }
}

int32_t town_job_map_icon(Ui& ui, int32_t body_class, int32_t leg_kind) {
  const LayoutTable* t = ui_find_table(ui, kJob, "job_map_icon_sprites");
  // The table has nine leg kinds to a body class: class 2 with kind 3 reads entry 21. The 64-bit
  // index keeps odd input from overflowing before the range test.
  const int64_t i = 9 * static_cast<int64_t>(body_class) + leg_kind;
  if (!t || i < 0 || i >= static_cast<int64_t>(t->numbers.size())) return -1;
  return ui_table_int(ui, kJob, "job_map_icon_sprites", static_cast<int32_t>(i), -1);
}

void town_job_map_draw(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, int32_t h) {
  const int32_t a = r.area;
  if (!fe.world || a < 0 || a > 2) return;
  const RumbleContext& ctx = fe.world->rumble[a];
  const int32_t t = town_area_tournament(r, a);
  const int32_t kind = story_tournament_kind(fe.story_tables, static_cast<uint32_t>(a), t);
  // These two kinds have a single fixed opponent, taken from the tables and drawn at the picked
  // gate, so the walkers are not used.
  if (kind == 1 || kind == 2) {
    const OpponentEntry& op = fe.roster_tables.opponent(ranker_row(kind, a));
    const BuildRecord& b = fe.roster_tables.loadout(op.loadout);
    float x = 0, y = 0;
    gate_point(ui, a, std::clamp(r.gate_pick[a], 0, 2), x, y);
    ui_draw_sprite(ui, town_job_map_icon(ui, fe.roster_tables.saved_body_class(b), fe.roster_tables.saved_leg_kind(b)),
                   x, y, 258, kGold, kUiCentred, 1);
    return;
  }
  if (kind != 0 || ctx.entrants < 2) return;
  const float theta = kProjection[a].theta;
  for (int32_t i = 1; i <= 5 && i < ctx.entrants; ++i) {
    const JobMapWalker& w = r.walkers[i];
    const int32_t icon = town_job_map_icon(ui, w.icon_class, w.icon_kind);
    if (ctx.roster[i].player == -2 || icon < 0) continue;
    float sx = 0, sy = 0;
    town_job_map_project(a, w.x, w.z, sx, sy);
    SpriteDraw d;
    ui_sprite_draw(d, ui, icon);
    d.pos[0] = sx;
    d.pos[1] = sy;
    d.layer = 258 + static_cast<uint32_t>(i);
    // Turns the icon with the last step's direction, allowing for the map's own turn. On area 1 a
    // walker going along +x has a heading of 0 and an angle of minus a quarter turn.
    d.angle = (-std::numbers::pi_v<float> / 2 - theta) - std::atan2(-w.dz, w.dx);
    d.colour = i == h ? kGold : kMapTint;
    d.flags |= kUiCentred | 0x10u | (i == h ? static_cast<uint32_t>(kUiPulse) : 0u);
    ui_submit_sprite(ui, d);
    if (i != h) continue;
    SpriteDraw halo;
    ui_sprite_draw(halo, ui, 912);
    halo.pos[0] = sx;
    halo.pos[1] = sy;
    halo.layer = 259;
    halo.pivot[0] = halo.pivot[1] = -0.5f;
    halo.angle = static_cast<float>(ui.frame_counter) / 10;
    halo.colour = 0xFF81F834u;
    halo.flags |= kUiCentred;
    ui_submit_sprite(ui, halo);
  }
}

// A walker that was not put on a route is passed over, so its entry keeps its start fields.
void town_job_map_hand_over(FrontEnd& fe, AreaSelectScreen& r) {
  if (!fe.world || r.area < 0 || r.area > 2) return;
  RumbleContext& ctx = fe.world->rumble[r.area];
  for (int32_t k = 0; k < std::min(ctx.entrants, 6); ++k) {
    const JobMapWalker& w = r.walkers[k];
    if (!w.on_route) continue;
    RosterEntry& e = ctx.roster[k];
    e.start_x = town_job_map_fixed(w.target_x);
    e.start_y = town_job_map_fixed(w.target_y);
    e.start_z = town_job_map_fixed(w.target_z);
    e.start_set = 1;
  }
}

void town_job_map_opponents_view(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  if (!fe.world) return;
  const int32_t a = std::clamp(r.area, 0, 3);
  const RumbleContext& ctx = fe.world->rumble[a];
  const int32_t count = ctx.entrants - 1;
  const int32_t before = r.opponent;
  int cursor = r.opponent;
  int step = input_pad_step_cursor(ui.pad, cursor, 1, count, 0x1f);
  // If the pad did not move the cursor but the shown opponent has left, the search below goes
  // upwards.
  if (step == 0) step = 1;
  if (count >= 1) {
    // Passes over places without an opponent in the direction of the step, wrapping between 1 and
    // count. Moving down from 2 with place 1 empty goes on to count. The limit on tries ends the
    // loop when no place is filled.
    for (int32_t tried = 0; tried < count && ctx.roster[std::clamp(cursor, 1, 5)].player != -1; ++tried) {
      cursor += step > 0 ? 1 : -1;
      if (cursor > count) cursor = 1;
      if (cursor < 1) cursor = count;
    }
  }
  // Clamped because count can be 0 or less, while the roster and walkers are read at 1 to 5.
  r.opponent = std::clamp(cursor, 1, 5);
  if (r.opponent != before) {
    ui_play_sound(ui, 0, 3);
    ui.blink_base = ui.frame_counter;
  }
  town_job_map_draw(fe, ui, r, r.opponent);
  town_area_select_draw(fe, ui, r);
  if (ctx.entrants >= 2) {
    const RosterTables& roster = fe.roster_tables;
    const int32_t t = town_area_tournament(r, a);
    const int32_t kind = a <= 2 ? story_tournament_kind(fe.story_tables, static_cast<uint32_t>(a), t) : 0;
    PilotRecord pilot;
    std::string name;
    int64_t value = 0;
    if (kind == 1 || kind == 2) {
      const OpponentEntry& op = roster.opponent(ranker_row(kind, a));
      pilot = roster.pilot(op.pilot);
      name = row_text(roster.loadout_names, op.loadout);
      value = story_opponent_value(pilot, op.level);
    } else {
      const RosterEntry& e = ctx.roster[r.opponent];
      pilot = e.pilot;
      // strnlen stops at the array's size, so a name that fills it without a terminating zero is
      // still read correctly.
      name.assign(e.name, strnlen(e.name, sizeof e.name));
      value = e.value;
    }
    const int32_t w = ui.sprite_width(923), h = ui.sprite_height(923);
    // The panel's contents wait until draw_anim returns false.
    if (!ui.draw_anim(r.info_anim, static_cast<float>(w / 2 + 41), static_cast<float>(h / 2 + 113), 265)) {
      ui_draw_framed_icon(ui, 241, 374, 266, 3134, 26);
      if (pilot.identity != -1) town_draw_rule_line(ui, row_text(roster.identity_names, pilot.identity), 60, 213, 266);
      town_draw_rule_line(ui, name, 60, 248, 266);
      if (pilot.identity != -1 && pilot.vantoor_identity != -1)
        town_draw_rule_line(ui, row_text(roster.identity_names, pilot.vantoor_identity), 60, 283, 266);
      // Row 0 belongs to team -1, hence the + 1. An empty name, or one equal to row 0, is replaced
      // by a text from the game.
      std::string team = row_text(roster.team_names, pilot.team + 1);
      if (team.empty() || team == row_text(roster.team_names, 0)) ui_game_text(team, ui, "str.17bd04");
      town_draw_rule_line(ui, team, 60, 318, 266);
      draw_value(ui, value);
      auto picture = [&](int32_t identity) {
        if (identity >= 0 && static_cast<size_t>(identity) < roster.identity_sprites.size())
          return roster.identity_sprites[static_cast<size_t>(identity)];
        return -1;
      };
      ui_draw_sprite(ui, picture(pilot.identity), 180, 126, 267, 0xFFFFFFFFu, 0, 1);
      ui_draw_sprite(ui, picture(pilot.vantoor_identity), 252, 126, 267, 0xFFFFFFFFu, 0, 1);
    }
  }
  close_view(ui, fe, r);
}

void town_job_map_tournament_view(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  if (!fe.world) return;
  town_area_select_draw(fe, ui, r);
  town_job_map_draw(fe, ui, r, -1);
  const int32_t t = town_area_tournament(r, r.area);
  if (t >= 0) {
    const int32_t w = ui.sprite_width(898), h = ui.sprite_height(898);
    if (!ui.draw_anim(r.info_anim, static_cast<float>(w / 2 + 40), static_cast<float>(h / 2 + 166), 265)) {
      ui_draw_framed_icon(ui, 231, 374, 266, 3134, 26);
      town_draw_rule_line(ui, row_text(fe.roster_tables.tournament_names, t), 60, 213, 266);
      town_draw_rule_lines(ui, fe.story_tables, fe.roster_tables, t, 60, 248, 266);
      draw_value(ui, story_rule_row(fe.story_tables, story_tournament_rule(fe.story_tables, t)).entry_fee);
    }
  }
  close_view(ui, fe, r);
}
