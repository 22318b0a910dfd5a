// The wren talk menu.
#include "src/frontend/wren_talk.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/lsexp/sexp.h"
#include "platform/fs.h"
#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/story/music.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

using namespace lsexp;

namespace {

constexpr int32_t kRowImage = 1082;
constexpr float kRowX = 71;

// The five rows fall at 142, 172, 202, 232 and 262.
float row_y(int32_t i) { return 142.0f + 30.0f * static_cast<float>(i); }

// The set includes 128 and 157, which wren_talk_update can choose as exits. Coming back from one
// of these states must not replace the remembered way out.
bool returns_here(int32_t s) { return s == 42 || (s >= 105 && s <= 128) || s == 157; }

// Children, visible rows and the chosen child of the current node.
void count(WrenTalkScreen& w, const WrenTalkMemory& m) {
  // These three values are derived from the node, depth, cursor and top, so count must run again
  // after a change to one of them. With no children the chosen one is 0, which avoids a remainder
  // by zero.
  w.children = wren_children(w.topics, m.node);
  w.visible = std::min(w.children, kWrenRows);
  // Cursor 3 and top 4 among 6 children give 7 % 6 = 1, so the list wraps round.
  w.chosen = w.children > 0 ? (m.cursor[m.depth] + m.top[m.depth]) % w.children : 0;
  if (w.chosen < 0) w.chosen += w.children;
}

// Gives -1 for an empty list, which callers must test before using it as an index.
int32_t chosen_topic(const WrenTalkScreen& w, const WrenTalkMemory& m) {
  return w.children > 0 ? wren_child_topic(w.topics, m.node, w.chosen) : -1;
}

const LayoutTable* frame_rows(Ui& ui) {
  const LayoutTable* t = ui_find_table(ui, "wren_talk", "wren_talk_sprites_2");
  // Callers read slots up to index 5, so a table with fewer than six counts as missing.
  return t && t->sprite_slots.size() >= 6 ? t : nullptr;
}

void draw_labels(FrontEnd& fe, Ui& ui) {
  const WrenTalkScreen& w = fe.screen.record<WrenTalkScreen>();
  const WrenTalkMemory& m = fe.wren;
  for (int32_t i = 0; i < w.visible; ++i) {
    // The same wrap as in count, so the label under the highlight is the chosen child. With no
    // children the loop does not run and the remainder is not reached.
    const int32_t t = wren_child_topic(w.topics, m.node, (m.top[m.depth] + i) % w.children);
    if (t < 0) continue;
    ui.draw_glyphs(w.topics[static_cast<size_t>(t)].label, kRowX, row_y(i), 8, 18, 18, 0xFFFFFFFFu, 128, 0);
  }
}

void build_script(TalkScript& s, Ui& ui) {
  // Starting from an empty script keeps a second call from adding a second portrait.
  s = TalkScript{};
  s.name = "wren_talk_script";
  TalkOp op;
  op.type = kTalkOpPortrait;
  op.actor = ui_table_int(ui, "wren_talk", "wren_talk_script", 1, 12);
  op.expression = ui_table_int(ui, "wren_talk", "wren_talk_script", 2, 2);
  op.x = ui_table_int(ui, "wren_talk", "wren_talk_script", 3, 329);
  op.y = ui_table_int(ui, "wren_talk", "wren_talk_script", 4, 37);
  op.order = ui_table_int(ui, "wren_talk", "wren_talk_script", 5, 10);
  // A value of -1 becomes 0xFFFFFFFF in the cast.
  op.color = static_cast<uint32_t>(ui_table_int(ui, "wren_talk", "wren_talk_script", 6, -1));
  op.flags = static_cast<uint32_t>(ui_table_int(ui, "wren_talk", "wren_talk_script", 7, 1));
  s.ops.push_back(op);
}

// Runs after the switch in each update, including the first, so phase 0 must have set up the
// meter, the script, the runner and the ticker by then.
void every_phase(FrontEnd& fe, Ui& ui) {
  WrenTalkScreen& w = fe.screen.record<WrenTalkScreen>();
  music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  ui_timeline_draw(ui, w.meter);
  ui_talk_step(ui, fe.talk_view, w.script, w.runner);
  ui_music_ticker_draw(ui, w.music);
}

// The highlight on the last topic; true when it moved.
bool highlight_last(WrenTalkMemory& m, int32_t children, int32_t visible) {
  const int32_t d = m.depth;
  // With 8 children and 5 visible this gives row 4 and top 3, which is child 7. With 3 children it
  // gives row 2 and top 0.
  const int32_t row = visible - 1, top = children - visible;
  const bool moved = m.cursor[d] != row || m.top[d] != top;
  m.cursor[d] = row;
  m.top[d] = top;
  return moved;
}

}  // namespace

// A topic is its index among the file's items, so reordering or inserting items there changes
// which ones get a kind.
int32_t wren_free_play_kind(int32_t topic) {
  if (topic == 0) return 3;
  if (topic >= 14 && topic <= 16) return topic - 14;
  return -1;
}

int32_t wren_children(const std::vector<WrenTalkItem>& topics, int32_t node) {
  int32_t n = 0;
  for (const WrenTalkItem& t : topics) n += t.parent == node;
  return n;
}

int32_t wren_child_topic(const std::vector<WrenTalkItem>& topics, int32_t node, int32_t rank) {
  for (size_t i = 0; i < topics.size(); ++i) {
    if (topics[i].parent != node) continue;
    // The rank counts down on matching topics only, so rank 2 stops at the third match. A negative
    // rank or one past the last falls through to -1.
    if (rank-- == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

void wren_talk_read_items(std::vector<WrenTalkItem>& out, const Ui& ui, const SexpDocument& doc) {
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), "item")) continue;
    WrenTalkItem item;
    // An item with neither field is a top-level topic that opens a sub-list.
    item.parent = sexp_find_int(form, "parent").value_or(kWrenTopLevel);
    item.state = sexp_find_int(form, "state").value_or(159);
    if (std::optional<std::string> label = sexp_find_string(form, "label")) ui_text_to_glyphs(item.label, ui, *label);
    // Skipped forms take no index, so a parent number counts items alone. New items are appended,
    // and the caller clears the list first.
    out.push_back(std::move(item));
  }
}

void wren_talk_enter(FrontEnd& fe, Ui&) {
  // Returning from such a state keeps fe.wren_return as it was, so the menu still leaves towards
  // the place it was first entered from.
  if (returns_here(fe.previous)) return;
  fe.screen.record<WrenTalkScreen>().previous = fe.previous;
  fe.wren_return = fe.previous;
}

void wren_talk_draw(FrontEnd& fe, Ui& ui, bool back_icon) {
  const WrenTalkScreen& w = fe.screen.record<WrenTalkScreen>();
  const WrenTalkMemory& m = fe.wren;
  if (back_icon) ui_draw_framed_icon(ui, 230, 286, 257, 3132, 20);
  // The highlight follows the row on screen, not the child's rank.
  ui_draw_sprite(ui, kRowImage, kRowX, row_y(m.cursor[m.depth]), 7, 0xFFFFFFFFu, kUiSoftPulse, 1);
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  screens::draw_table_list(ui, "wren_talk", "wren_talk_sprites");
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, w.first_frame, 399, 258, false);
  if (const LayoutTable* t = frame_rows(ui)) {
    SpriteSlot panel = t->sprite_slots[0];
    if (panel.sprite >= 0) ui_draw_slot_scaled(ui, panel, 1.1f, 1.0f);
    if (t->sprite_slots[1].sprite >= 0) ui.draw_sprite_entry(t->sprite_slots[1]);
    // The arrows show only when some topics do not fit, the same condition under which phase 2
    // lets the pointer use them.
    if (w.children > w.visible) {
      screens::draw_slot_run(ui, *t, 3);
      screens::draw_slot_run(ui, *t, 5);
    }
  }
}

void wren_talk_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  WrenTalkScreen& w = s.record<WrenTalkScreen>();
  WrenTalkMemory& m = fe.wren;
  // Phase 0 loads, 1 waits for the fade-in, 2 takes input, 3 waits for black and then sets the
  // exit code, and later phases only draw.
  switch (s.phase) {
    case 0: {
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1601, -1);
      ui.use_texture_set(1642, -1);
      w.topics.clear();
      SexpDocument doc;
      std::string error;
      // A failed read is reported and leaves the list empty. There is then no chosen topic, and an
      // accept in phase 2 takes the way out.
      if (ui_read_packed_file(ui, "tables/wren_talk.sexp", doc, error))
        wren_talk_read_items(w.topics, ui, doc);
      else
        platform_report("help: " + error);
      ui_timeline_open(ui, w.meter, "level_meter_b");
      build_script(w.script, ui);
      std::fill(fe.talk_view.actor_slot, fe.talk_view.actor_slot + 7, -1);
      fe.talk_view.actor_slot[3] = 0;
      if (ui.images.actors.size() > 12)
        talk_request_texture_set(ui.sprite_files, ui.images, ui.images.actors[12].texture,
                                 static_cast<int>(static_cast<uint32_t>(ui.images.bias[0]) + kTalkPortraitSlotBase));
      talk_runner_start(w.runner, 0, ui.frame_counter + 1);
      count(w, m);
      int step = 0;
      // The pad step needs the child counts and may move the remembered cursor, so count runs both
      // before and after it. The step result is not used here, so no sound plays.
      input_pad_step_list(ui.pad, m.cursor[m.depth], m.top[m.depth], 0, w.children, w.visible, 22, step);
      count(w, m);
      ui_music_ticker_start(ui, w.music, 0, 339, 23);
      w.first_frame = -1;
      ui.fade_in(screens::half_second(ui));
      s.phase = 1;
      break;
    }
    case 1:
      draw_labels(fe, ui);
      wren_talk_draw(fe, ui, false);
      if (screens::fade_idle(ui)) {
        // Stays -1 until the fade-in is over, then holds the frame at which input opens.
        w.first_frame = static_cast<int32_t>(ui.frame_counter);
        s.phase = 2;
      }
      break;
    case 2: {
      count(w, m);
      UiRect rows[kWrenRows];
      for (int32_t i = 0; i < kWrenRows; ++i) ui_sprite_rect(rows[i], ui, kRowImage, kRowX, row_y(i), false);
      UiRect arrows[2] = {};
      bool have_arrows = false;
      // Without arrows, null pointers go to the pointer test below, so only the rows can be hit.
      if (const LayoutTable* t = frame_rows(ui); t && w.children > w.visible) {
        const SpriteSlot& up = t->sprite_slots[3];
        const SpriteSlot& down = t->sprite_slots[5];
        ui_sprite_rect(arrows[0], ui, up.sprite, up.x, up.y, false);
        ui_sprite_rect(arrows[1], ui, down.sprite, down.x, down.y, false);
        have_arrows = true;
      }
      // References into fe.wren, so each move is kept after this screen record is gone.
      int& row = m.cursor[m.depth];
      int& top = m.top[m.depth];
      int step = 0;
      input_pad_step_list(ui.pad, row, top, 0, w.children, w.visible, 22, step);
      // The pointer is asked only when the pad made no step, so one update does not move the list
      // twice.
      if (step == 0)
        step = frontend_menu_list_pointer(ui, row, top, w.children, w.visible, 22, rows,
                                          have_arrows ? &arrows[0] : nullptr, have_arrows ? &arrows[1] : nullptr);
      if (step != 0) {
        ui_play_sound(ui, 0, 3);
        ui.blink_base = ui.frame_counter;
      }
      count(w, m);
      const int32_t topic = chosen_topic(w, m);
      draw_labels(fe, ui);
      wren_talk_draw(fe, ui, m.node != kWrenTopLevel);
      // The clamp keeps the index inside the five rectangles.
      const int32_t cursor_row = std::clamp(m.cursor[m.depth], 0, kWrenRows - 1);
      if (frontend_menu_accept(ui, &rows[cursor_row])) {
        ui_play_sound(ui, 0, 5);
        bool opened = false;
        const bool beaten = fe.world && fe.world->story.beaten;
        if (topic >= 0 && topic < 34) {
          const WrenTalkItem& item = w.topics[static_cast<size_t>(topic)];
          // Tested before the item's own state, so once the story is beaten these two topics lead
          // to 128 and 157 whatever the file says.
          if (beaten && (topic == 33 || topic == 10)) {
            w.pending = topic == 33 ? 128 : 157;
            fe.free_play_kind = -1;
          } else if (item.state == 159) {
            // The depth picks which remembered cursor and top are in use and stays within 0 to 2.
            // Phase 2 continues, and the next update counts the new node's children.
            m.depth = std::min(m.depth + 1, 2);
            m.node = topic;
            opened = true;
          } else {
            fe.free_play_kind = wren_free_play_kind(topic);
            w.pending = item.state;
          }
        } else {
          // Reached with no topic or with an index of 34 or more: back to 41 when the menu was
          // entered from 49, else to 8.
          w.pending = fe.wren_return == 49 ? 41 : 8;
        }
        if (!opened) {
          ui.fade_out(screens::half_second(ui), 0);
          s.phase = 3;
        }
      } else if (topic >= 0 && frontend_menu_cancel(ui)) {
        // At the top level cancel does not leave but moves the highlight to the last topic. A
        // second press changes nothing and is silent.
        if (w.topics[static_cast<size_t>(topic)].parent == kWrenTopLevel) {
          if (highlight_last(m, w.children, w.visible)) ui_play_sound(ui, 0, 3);
        } else {
          ui_play_sound(ui, 0, 8);
          // The level being left is cleared before the depth drops, so the next sub-list opened at
          // that depth starts at its first topic.
          m.cursor[m.depth] = 0;
          m.top[m.depth] = 0;
          const bool in_range = m.node >= 0 && static_cast<size_t>(m.node) < w.topics.size();
          // Node and depth must change together: one names the list shown, the other the cursor
          // that belongs to it.
          m.node = in_range ? w.topics[static_cast<size_t>(m.node)].parent : kWrenTopLevel;
          m.depth = std::max(m.depth - 1, 0);
        }
      }
      break;
    }
    case 3: {
      // Nothing is recounted in this phase, so the accepted topic stays the chosen one through the
      // fade.
      const int32_t topic = chosen_topic(w, m);
      const bool deep = topic >= 0 && w.topics[static_cast<size_t>(topic)].parent != kWrenTopLevel;
      draw_labels(fe, ui);
      wren_talk_draw(fe, ui, deep);
      if (screens::held_black(ui)) {
        fe.exit_code = w.pending;
        s.phase = 4;
      }
      break;
    }
    default:
      draw_labels(fe, ui);
      wren_talk_draw(fe, ui, false);
      break;
  }
  every_phase(fe, ui);
}

void wren_talk_leave(FrontEnd& fe, Ui& ui) {
  std::fill(fe.talk_view.actor_slot, fe.talk_view.actor_slot + 7, -1);
  ui_stop_music(ui);
}
