// The wren talk menu (state 19): a portrait beside a scrolling tree of
// topics from tables/wren_talk.sexp. A topic opens its sub-list or leaves
// for the state it names (a conversation, or a free-play fight); where the
// player was in the tree lasts for the whole run, outside the screen record.
#pragma once
#include <cstdint>
#include <vector>

#include "src/frontend/kept_records.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
namespace lsexp {
struct SexpDocument;
}

inline constexpr int32_t kWrenRows = 5;

struct WrenTalkItem {
  int32_t parent = kWrenTopLevel;
  int32_t state = 159;  // 159 opens the topic's sub-list
  GlyphText label;
};

struct WrenTalkScreen {
  int32_t previous = 0;
  std::vector<WrenTalkItem> topics;
  int32_t children = 0;
  int32_t visible = 0;
  int32_t chosen = 0;  // among the children
  int32_t pending = 0;
  int32_t first_frame = -1;
  TalkScript script;
  TalkRunner runner;
  TimelinePlayer meter;
  MusicTicker music;
};

void wren_talk_enter(FrontEnd& fe, Ui& ui);
void wren_talk_update(FrontEnd& fe, Ui& ui);
void wren_talk_draw(FrontEnd& fe, Ui& ui, bool back_icon);
void wren_talk_leave(FrontEnd& fe, Ui& ui);

// The `item` forms of the file in order; other forms are skipped.
void wren_talk_read_items(std::vector<WrenTalkItem>& out, const Ui& ui, const lsexp::SexpDocument& doc);
// The topic's free-play kind: 0 -> 3, 14..16 -> 0..2, others -1.
int32_t wren_free_play_kind(int32_t topic);
// Children of `node` and the index of the one of rank `rank` (-1 none).
int32_t wren_children(const std::vector<WrenTalkItem>& topics, int32_t node);
int32_t wren_child_topic(const std::vector<WrenTalkItem>& topics, int32_t node, int32_t rank);
