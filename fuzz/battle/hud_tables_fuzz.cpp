// The HUD's layout, speaker and barks readers on any text, followed by a HUD
// step and a frame on a fight World: the input is split at the first two
// form feeds into the layout text, the speaker text (read for all four
// speaker heads) and the barks text.
#include <cstdint>
#include <memory>
#include <string_view>

#include "src/battle/hud.h"
#include "src/battle/hud_tables_internal.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/battle_world.h"

namespace {

std::string_view take(std::string_view& rest) {
  const size_t at = rest.find('\f');
  const std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return part;
}

struct Bench {
  Ui ui;
  std::unique_ptr<World> world = battle_fixture::fight_world();
  Bench() {
    ui.images.images.resize(4000);
    for (UiImage& im : ui.images.images) im.x1 = im.y1 = 16;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bench* b = new Bench();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const lsexp::SexpDocument layout = lsexp::sexp_parse(take(rest));
  const lsexp::SexpDocument speakers = lsexp::sexp_parse(take(rest));
  const lsexp::SexpDocument barks = lsexp::sexp_parse(rest);
  auto hud = std::make_unique<HudState>();
  std::vector<std::string> names;
  std::vector<HudLayoutTable> tables;
  hud_layout_forms(layout, names, tables);
  hud_apply_layouts(*hud, names, tables);
  for (const HudSpeakerSource& s : kHudSpeakerFiles) {
    std::vector<lsexp::SexpRef> refs;
    hud_index_forms(speakers, s.file, s.head, refs);
    hud_apply_speakers(*hud, s.which, refs);
  }
  hud_read_barks(hud->barks, barks);
  hud->tables_loaded = 1;
  World& w = *b->world;
  for (int i = 0; i < kFighterCount; ++i) {
    w.fighters[i].seat = i < 2 ? i : -1;
    w.fighters[i].chatter_events = ~uint64_t{0};
    w.fighters[i].combat.locks[i].target = (i + 1) % 6;
  }
  ++w.step;
  hud->view_count = 1 + static_cast<int32_t>(size % 4);
  hud_step(*hud, b->ui, w);
  hud->slots[0].shown = hud->slots[1].shown = 1;
  hud->slots[1].view0_shown = 1;
  hud->vs_active = size & 1;
  hud->notice = 1;
  hud->notice_steps_left = 1;
  HudViewDesc desc;
  hud_draw(*hud, b->ui, w, desc, 0.5f);
  hud_draw_view(*hud, b->ui, w, desc, 0.5f, 1);
  b->ui.sprites.clear();
  return 0;
}
