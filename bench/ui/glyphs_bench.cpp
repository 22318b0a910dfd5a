// Glyph text into the Ui's draw list, 2,000 glyphs a tick, against Dear
// ImGui's ImDrawList::AddText of the same characters (ratio = ours over
// ImGui's); and the first read of a 586-table layout file beside the bare
// parse of its text.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/ui/layouts_internal.h"
#include "src/ui/ui_kit.h"

namespace {

// Fifty lines of forty, so the loop below ends exactly on a line break.
constexpr int kGlyphs = 2000;

ImFont* default_font() {
  // The static runs this once, however often the benchmark function is entered, so there is a
  // single ImGui context and atlas.
  static ImFont* font = [] {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    ImFont* f = io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels is what builds the atlas; until then the font has no glyphs to look
    // up. The pixels themselves are not used.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    return f;
  }();
  return font;
}

void BM_DrawGlyphs(benchmark::State& state) {
  // This must come before the draw list, whose shared data belongs to the context that
  // default_font creates.
  ImFont* font = default_font();
  ImDrawList list(ImGui::GetDrawListSharedData());
  Ui ui;
  // The codes used are 'A' to 'Z', 65 to 90, so 128 entries cover them.
  ui.font.left.assign(128, 1);
  ui.font.advance.assign(128, 14);
  // Fifty lines of forty characters, as glyph codes and as the same ASCII.
  GlyphText glyphs;
  std::string text;
  for (int i = 0; i < kGlyphs; ++i) {
    char c = static_cast<char>('A' + i % 26);
    glyphs.push_back(static_cast<int16_t>(c));
    text.push_back(c);
    // True at i = 39, 79 and so on up to 1999, so the last line ends in a newline too.
    if (i % 40 == 39) {
      glyphs.push_back(kGlyphNewline);
      text.push_back('\n');
    }
  }
  // The glyph text carries its own end mark, while AddText is given the end pointer of the string.
  glyphs.push_back(kGlyphEnd);
  using Clock = std::chrono::steady_clock;
  double ui_ns = 0, im_ns = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ui.sprites.clear();
    ui.draw_glyphs(glyphs, 20, 20, 0, 18, 18, 0xFFFFFFFFu, 1 << 30, 0);
    auto t1 = Clock::now();
    // The reset also empties the clip and texture stacks, so both are pushed again before AddText,
    // which expects the font's atlas to be the current texture. Fifty lines of 18 from y = 20 end
    // at 920, inside the 1080 clip, so no line is culled.
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(1920, 1080));
    list.PushTextureID(font->ContainerAtlas->TexID);
    list.AddText(font, 18.0f, ImVec2(20, 20), 0xFFFFFFFFu, text.data(), text.data() + text.size());
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(ui.sprites.data());
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
    ui_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    im_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    // Only the Ui's part is reported as the benchmark's time, which is why the registration needs
    // UseManualTime; ImGui's time goes out through the counters.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // im_ns is a sum over the run and kAvgIterations divides it by the iteration count. The ratio
  // divides two sums, so it needs no such step.
  state.counters["imdrawlist_ns"] = benchmark::Counter(im_ns, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = im_ns > 0 ? ui_ns / im_ns : 0;
  state.counters["quads"] = static_cast<double>(ui.sprites.size());
}
BENCHMARK(BM_DrawGlyphs)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 586 tables of the kinds the screens hold: sprite rows, numbers, strings, words.
std::string big_layout_file() {
  std::string t;
  for (int i = 0; i < 586; ++i) {
    std::string head = "(table t" + std::to_string(i) + " (va " + std::to_string(0x100000 + i * 64) + ")";
    // 586 is 4 * 146 + 2, so the first two kinds get 147 tables each and the last two 146.
    switch (i % 4) {
      case 0:
        t += head + " (layout SpriteSlot) (count 4)";
        for (int r = 0; r < 4; ++r)
          t += " (row (sprite " + std::to_string(r) + ") (x 12.5) (y 40) (blend 300) (color 0xFFFFFFFF) (z 1) (flags 0x8))";
        break;
      case 1:
        t += head + " (layout int) (count 16) (values 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16)";
        break;
      case 2:
        t += head + " (layout string) (count 4) (values \"one\" \"two\" \"three\" \"four\")";
        break;
      default:
        t += head + " (layout Words_Menu) (count 3) (row (w D_00401000) (n 2)) (row (w 7) (n 3)) (row (w 8) (n 4))";
    }
    // Closes the "(table" that head opened; the cases leave it open.
    t += ")\n";
  }
  return t;
}

void BM_LayoutFirstRead(benchmark::State& state) {
  const std::string text = big_layout_file();
  Ui ui;
  for (auto _ : state) {
    // The parse is timed here as well, so the cost of reading the tables alone is this benchmark's
    // time less that of BM_LayoutBareParse.
    lsexp::SexpDocument doc = lsexp::sexp_parse(text);
    std::vector<LayoutTable> tables = layout_tables_read(ui, doc);
    benchmark::DoNotOptimize(tables.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutFirstRead)->Unit(benchmark::kMicrosecond);

void BM_LayoutBareParse(benchmark::State& state) {
  const std::string text = big_layout_file();
  for (auto _ : state) {
    lsexp::SexpDocument doc = lsexp::sexp_parse(text);
    benchmark::DoNotOptimize(doc.forms.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutBareParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
