/*
 * Reads font and script files into the tables and op lists that the layout and the runner work on.
 * Loading a script derives its family from its name, takes the family's text document from a cache
 * or loads it, finds the script's form and turns each child form it knows into one op, encoding
 * the texts on the way. Encoding looks characters up in the font, so the font has to be loaded
 * before the scripts. Op values go through two shared atom readers that give 0 for a missing
 * value.
 */
#include "src/ui/talk_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "framework/lsexp/sexp_fields.h"

using namespace lsexp;

// The position matters: entry i belongs to code kGlyphPaletteFirst - i, which tag_code makes and
// the layout turns back into an index. A change in length also touches the loop in tag_code and
// the range of palette codes.
const uint32_t kTalkPalette[9] = {0xFF66EEEEu, 0xFFEE9500u, 0xFFEE88EEu, 0xFF808080u, 0xFF308080u,
                                  0xFF8E4500u, 0xFF66EE33u, 0xFFEEEE66u, 0xFF256584u};

namespace {

// A name's position is its actor number, which indexes the registry's actors and the view's
// actor_slot, so reordering the names would mix up the portraits.
const char* const kActorNames[kTalkActors] = {"yuki", "roy",  "tenka",  "siba", "dj",     "mil",    "maiko",
                                              "mion", "namb", "suku",   "sagi", "lunch",  "pepper", "aturo",
                                              "ed",   "glik", "naomi",  "nin",  "nin2",   "mask",   "mask2",
                                              "miz",  "red",  "goggle", "mini", "salary", "otaku",  "board"};

std::string atom_text(SexpRef node) {
  if (!sexp_is_valid(node) || sexp_is_list(node)) return {};
  return std::string(sexp_text(node));
}

// One UTF-8 sequence from text[i]; following bytes are not checked for being
// continuation bytes, and never read past the end.
uint32_t decode_utf8(std::string_view text, size_t& i) {
  // i must lie inside the text. At least one byte is taken, so a caller's loop moves on. The bytes
  // E3 81 82 give 3, 1 and 2, joined in steps of six bits to 0x3042.
  const uint8_t lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  uint32_t cp;
  int more;
  if (lead <= 0xDF)
    cp = lead & 0x1F, more = 1;
  else if (lead <= 0xEF)
    cp = lead & 0x0F, more = 2;
  else
    cp = lead & 0x07, more = 3;
  for (; more > 0 && i < text.size(); --more) cp = (cp << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  return cp;
}

int16_t tag_code(const std::string& tag) {
  if (tag == "c") return kGlyphOwnColor;
  if (tag.rfind("c:", 0) == 0) {
    // The whole value has to match, top byte included: "c:FF808080" is entry 3. A colour that is
    // not in the palette falls back to the op's own colour.
    const uint32_t v = static_cast<uint32_t>(std::strtoul(tag.c_str() + 2, nullptr, 16));
    for (int i = 0; i < 9; ++i) {
      if (kTalkPalette[i] == v) return static_cast<int16_t>(kGlyphPaletteFirst - i);
    }
    return kGlyphOwnColor;
  }
  if (tag == "chip") return kGlyphChip;
  if (tag == "press") return kGlyphPress;
  if (tag == "player") return kGlyphPlayer;
  if (tag == "speaker-a") return kGlyphSpeakerA;
  if (tag == "speaker-b") return kGlyphSpeakerB;
  if (tag == "mark-reset") return kGlyphMarkReset;
  if (tag.rfind("glyph:", 0) == 0 || tag.rfind("ctl:", 0) == 0) {
    // Only the low 16 bits are kept and read as signed, so "ctl:-1" gives code -1 and a number
    // above 32767 comes out negative.
    return static_cast<int16_t>(static_cast<uint16_t>(std::atoi(tag.c_str() + tag.find(':') + 1)));
  }
  // An unknown tag becomes glyph 0, as a character missing from the font does.
  return 0;
}

// The option lists an op form may carry, each the first child list with that
// head (as sexp_find picks), gathered in one walk over the form instead of a
// lookup per option. Each is kept by its head: value i is the head's
// (i + 1)th next sibling, the node sexp_arg(list, i) names.
struct OpOptions {
  SexpRef at, speed, texture, flags, color, order;
  bool fade_in = false, fade_out = false, still = false;
};

OpOptions op_options(SexpRef form) {
  OpOptions o;
  // Child 0 is the form's own head. Plain arguments such as a text's id are atoms, which the list
  // test passes over.
  for (SexpRef c = sexp_child(form, 1); sexp_is_valid(c); c = sexp_next(c)) {
    if (!sexp_is_list(c)) continue;
    const SexpRef head = sexp_head(c);
    const SexpNode* h = sexp_node_of(head);
    if (h == nullptr || h->kind != SEXP_ATOM) continue;
    const std::string_view k = sexp_node_text(*head.storage, *h);
    SexpRef* slot = nullptr;
    // By length first: one compare of the text for most options.
    switch (k.size()) {
      case 2:
        if (k == "at") slot = &o.at;
        break;
      case 5:
        if (k == "speed")
          slot = &o.speed;
        else if (k == "flags")
          slot = &o.flags;
        else if (k == "color")
          slot = &o.color;
        else if (k == "order")
          slot = &o.order;
        else if (k == "still")
          o.still = true;
        break;
      case 7:
        if (k == "texture")
          slot = &o.texture;
        else if (k == "fade-in")
          o.fade_in = true;
        break;
      case 8:
        if (k == "fade-out") o.fade_out = true;
        break;
      default:
        break;
    }
    // A slot already filled is left alone, so the first list with a given head counts and repeats
    // are ignored.
    if (slot && !sexp_is_valid(*slot)) *slot = head;
  }
  return o;
}

// Value i of an option list (by its head), as talk_form_int reads it; 0 for
// an option not there.
int option_int(SexpRef head, uint32_t i) {
  SexpRef v = sexp_next(head);
  for (; i > 0; --i) v = sexp_next(v);
  return talk_atom_int(v);
}

uint32_t option_uint(SexpRef head) { return talk_atom_uint(sexp_next(head)); }

// `table` null: a load for fast dry runs only (TalkTextFiles::fast_dry_runs),
// whose text, sprite and portrait ops keep their type alone (a text op its
// text's index too) and whose script keeps no texts.
TalkOp make_op(SexpRef form, std::string_view head, TalkTextFiles::Family* table, const FontAtlas& font,
               TalkScript& out, int32_t& text_ops, bool& known) {
  TalkOp op;
  known = true;
  if (head == "text") {
    op.type = kTalkOpText;
    // Text ops are numbered in script order. A full load adds one entry to out.texts for each, so
    // this number is the text's index there.
    op.text = text_ops++;
    if (!table) return op;
    std::string id = atom_text(sexp_child(form, 1));
    // Each id is encoded once per family and copied afterwards. The cached glyphs come from the
    // font of the first load that met the id, so loads sharing a cache must use the same font.
    auto done = table->encoded.find(id);
    if (done == table->encoded.end()) {
      auto it = table->texts.find(id);
      // An id without a text encodes as the end code alone, which the runner completes at once.
      GlyphText glyphs = talk_encode_text(font, it == table->texts.end() ? std::string_view() : it->second);
      done = table->encoded.emplace(std::move(id), std::move(glyphs)).first;
    }
    out.texts.push_back(done->second);
    const OpOptions o = op_options(form);
    op.x = option_int(o.at, 0);
    op.y = option_int(o.at, 1);
    op.speed = option_int(o.speed, 0);
    op.texture = option_int(o.texture, 0);
    op.flags = option_uint(o.flags);
    op.color = option_uint(o.color);
  } else if (head == "wait" || head == "delay") {
    op.type = head == "wait" ? kTalkOpWait : kTalkOpDelay;
    // Wait and delay values are kept in fast loads too, because a negative one decides that the
    // run never ends.
    op.value = talk_atom_int(sexp_child(form, 1));
  } else if (head == "sprite") {
    op.type = kTalkOpSprite;
    if (!table) return op;
    op.sprite = talk_atom_int(sexp_child(form, 1));
    const OpOptions o = op_options(form);
    op.x = option_int(o.at, 0);
    op.y = option_int(o.at, 1);
    op.order = option_int(o.order, 0);
    op.color = option_uint(o.color);
    op.flags = option_uint(o.flags);
  } else if (head == "portrait") {
    op.type = kTalkOpPortrait;
    if (!table) return op;
    op.actor = talk_actor_index(atom_text(sexp_child(form, 1)));
    op.expression = talk_atom_int(sexp_child(form, 2));
    const OpOptions o = op_options(form);
    op.x = option_int(o.at, 0);
    op.y = option_int(o.at, 1);
    op.order = option_int(o.order, 0);
    op.color = option_uint(o.color);
    // The named options and the raw flags share one word: bits 1, 2 and 4 are the fade-in,
    // fade-out and still tests in exec_portrait, so a raw flag can set them as well.
    op.flags = (o.fade_in ? 1u : 0u) | (o.fade_out ? 2u : 0u) | (o.still ? 4u : 0u) | option_uint(o.flags);
  } else if (head == "page-wait") {
    op.type = kTalkOpPageWait;
  } else if (head == "end") {
    op.type = kTalkOpEnd;
  } else if (head == "op") {
    // The type is cut to 8 bits, so 257 would read as 1. Only the value is filled in; the other
    // fields keep their defaults.
    op.type = static_cast<uint8_t>(talk_atom_int(sexp_child(form, 1)));
    op.value = talk_atom_int(sexp_child(form, 2));
  } else {
    // Forms such as (state ...) produce no op, and the caller drops the result.
    known = false;
  }
  return op;
}

}  // namespace

int talk_atom_int(SexpRef node) {
  const SexpNode* n = sexp_node_of(node);
  if (n == nullptr || n->kind == SEXP_LIST) return 0;
  // Up to nine plain decimal digits, as nearly every value is, read here.
  const std::string_view t = sexp_node_text(*node.storage, *n);
  // An empty text makes size - 1 wrap to a huge number, so the test fails before t[0] is read. A
  // leading 0 is left to the slow path, where it means octal or hexadecimal: "010" is 8. Nine
  // digits reach at most 999999999, which fits an int.
  if (t.size() - 1 < 9 && (t[0] != '0' || t.size() == 1)) {
    int v = 0;
    size_t i = 0;
    for (; i < t.size() && static_cast<unsigned>(t[i] - '0') <= 9; ++i) v = v * 10 + (t[i] - '0');
    // Anything with another character in it, such as "-5" or "12x", goes on to the slow path.
    if (i == t.size()) return v;
  }
  // strtol's prefix reading, kept to its low 32 bits.
  return static_cast<int>(static_cast<uint32_t>(sexp_base0_int(sexp_text(node)).value));
}

uint32_t talk_atom_uint(SexpRef node) {
  const SexpNode* n = sexp_node_of(node);
  if (n == nullptr || n->kind == SEXP_LIST) return 0;
  // "0x" and up to eight hexadecimal digits, as colours and flags are
  // written, read here.
  const std::string_view t = sexp_node_text(*node.storage, *n);
  // Sizes 3 to 10 pass; a shorter text wraps around and fails before its characters are read.
  // Eight digits fill the 32 bits exactly, so v cannot overflow.
  if (t.size() - 3 < 8 && t[0] == '0' && (t[1] | 0x20) == 'x') {
    uint32_t v = 0;
    size_t i = 2;
    for (; i < t.size(); ++i) {
      const unsigned c = static_cast<unsigned char>(t[i]);
      // Unsigned subtraction turns each range check into one compare, and | 0x20 folds upper case
      // to lower: 'F' becomes 'f', 5 past 'a', so 15. The value 16 marks a character that is no
      // digit.
      const unsigned d = c - '0' <= 9 ? c - '0' : (c | 0x20) - 'a' <= 5 ? (c | 0x20) - 'a' + 10 : 16;
      if (d == 16) break;
      v = v * 16 + d;
    }
    if (i == t.size()) return v;
  }
  // strtoul and strtoll read the same text; within strtoll's range their
  // values agree in the low 32 bits, and only past it does strtoul differ.
  const SexpBase0Int read = sexp_base0_int(sexp_text(node));
  if (read.in_range) return static_cast<uint32_t>(read.value);
  // strtoul needs a terminating zero, which a string_view does not promise, so the text is copied.
  std::string text(sexp_text(node));
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

int talk_form_int(SexpRef list, std::string_view name, int index) {
  if (index < 0) return 0;
  return talk_atom_int(sexp_find_arg(list, name, static_cast<uint32_t>(index)));
}

int talk_actor_index(std::string_view name) {
  for (int i = 0; i < kTalkActors; ++i) {
    if (name == kActorNames[i]) return i;
  }
  // A name not in the table is read as a number: "7" is actor 7. Text that does not start with a
  // number gives 0, which is also the first actor, so a misspelt name raises no error.
  return std::atoi(std::string(name).c_str());
}

// Fills the font in place and clears nothing first, so after a failure it may hold part of the
// file. The atlas is checked after all the forms are read, so the forms may come in any order.
bool talk_load_font_atlas(FontAtlas& font, const std::string& data_folder, std::string& error) {
  const std::string path = data_folder + "/text/font.sexp";
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    SexpRef form = sexp_doc_form(doc, f);
    SexpRef head = sexp_head(form);
    if (sexp_atom_is(head, "atlas")) {
      font.atlas_width = talk_form_int(form, "size", 0);
      font.atlas_height = talk_form_int(form, "size", 1);
      font.cell = sexp_find_int(form, "cell").value_or(18);
      font.per_row = sexp_find_int(form, "per-row").value_or(28);
    } else if (sexp_atom_is(head, "glyph")) {
      const int code = talk_atom_int(sexp_child(form, 1));
      if (code < 0) continue;
      if (code > kTalkMaxGlyph) {
        // A code past 16 bits would only grow the tables without ever drawing.
        std::fprintf(stderr, "talk: %s: glyph %d out of range, skipped\n", path.c_str(), code);
        continue;
      }
      // Both tables grow together, which the layout relies on when it tests only one length. Codes
      // skipped on the way get left 0 and advance 18: a first glyph 5 makes tables of six with 0
      // to 4 at these defaults.
      if (font.left.size() < static_cast<size_t>(code) + 1) {
        font.left.resize(static_cast<size_t>(code) + 1, 0);
        font.advance.resize(static_cast<size_t>(code) + 1, 18);
      }
      // Each value is kept as its low 8 bits. A glyph form without an advance gets 0, not the
      // default 18.
      font.left[static_cast<size_t>(code)] = static_cast<uint8_t>(talk_form_int(form, "left", 0));
      font.advance[static_cast<size_t>(code)] = static_cast<uint8_t>(talk_form_int(form, "advance", 0));
      SexpRef ch = sexp_child(form, 2);
      if (sexp_is_valid(ch) && !sexp_is_list(ch) && !sexp_text(ch).empty()) {
        std::string text(sexp_text(ch));
        size_t i = 0;
        // emplace keeps an existing entry, so when two glyphs name the same character the first
        // one in the file is used. Only the first character of the text counts.
        font.glyph_of.emplace(decode_utf8(text, i), code);
      }
    }
  }
  if (font.left.empty()) {
    error = "no glyphs in " + path;
    return false;
  }
  // The layout finds a glyph's cell by dividing by the row length.
  if (font.cell <= 0 || font.atlas_width / font.cell <= 0) {
    error = "bad atlas in " + path;
    return false;
  }
  return true;
}

GlyphText talk_encode_text(const FontAtlas& font, std::string_view utf8) {
  GlyphText out;
  // Each code takes at least one byte of the text, so this room is enough, the end code included.
  out.reserve(utf8.size() + 1);
  const size_t last_close = utf8.rfind('}');
  // ASCII letters repeat: each is looked up in the font's map once a text.
  int16_t ascii[128];
  uint64_t ascii_seen[2] = {0, 0};
  size_t i = 0;
  while (i < utf8.size()) {
    const char c = utf8[i];
    if (c == '\n') {
      out.push_back(kGlyphNewline);
      ++i;
      continue;
    }
    // A brace opens a tag only when some '}' comes later, so the find below cannot fail; otherwise
    // '{' is looked up as a plain character. "a{press}" becomes the glyph of a, kGlyphPress and
    // the end code.
    if (c == '{' && last_close != std::string::npos && last_close > i) {
      const size_t close = utf8.find('}', i + 1);
      out.push_back(tag_code(std::string(utf8.substr(i + 1, close - i - 1))));
      i = close + 1;
      continue;
    }
    const uint32_t cp = decode_utf8(utf8, i);
    // ascii starts out uninitialised, so an entry may be read only when its bit is set. Character
    // 65 has bit 1 of word 1.
    if (cp < 128 && ((ascii_seen[cp >> 6] >> (cp & 63)) & 1) != 0) {
      out.push_back(ascii[cp]);
      continue;
    }
    auto it = font.glyph_of.find(cp);
    const int16_t glyph = it == font.glyph_of.end() ? int16_t{0} : static_cast<int16_t>(it->second);
    if (cp < 128) {
      ascii[cp] = glyph;
      ascii_seen[cp >> 6] |= uint64_t{1} << (cp & 63);
    }
    out.push_back(glyph);
  }
  out.push_back(kGlyphEnd);
  return out;
}

bool talk_load_script(TalkScript& script, const FontAtlas& font, const std::string& data_folder, std::string name,
                      std::string& error, TalkTextFiles* files) {
  // A hexadecimal number stands for a talk script and is padded to two digits: "0x5" becomes
  // "talk_05" and "0x1F" becomes "talk_1f".
  if (name.size() >= 2 && name.compare(0, 2, "0x") == 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "talk_%02lx", std::strtoul(name.c_str() + 2, nullptr, 16));
    name = buf;
  }
  // A view into name, so name must not change from here on. A name without '_' is its own family.
  const std::string_view family = std::string_view(name).substr(0, name.find('_'));
  // Each path made in one allocation.
  auto path = [&data_folder](std::string_view folder, std::string_view file) {
    std::string p;
    p.reserve(data_folder.size() + folder.size() + file.size() + 5);
    p.append(data_folder).append(folder).append(file).append(".sexp");
    return p;
  };
  const std::string text_path = path("/text/", family);
  // Talk scripts have a file each, while the scripts of another family share one: "talk_05" is
  // read from /scripts/talk_05.sexp and its texts from /text/talk.sexp.
  const std::string script_path = path("/scripts/", family == "talk" ? std::string_view(name) : family);

  TalkTextFiles own;
  // Without a cache from the caller, a local one serves this load and is dropped on return.
  TalkTextFiles& cache = files ? *files : own;
  auto known_family = cache.families.find(text_path);
  if (known_family == cache.families.end()) {
    TalkTextFiles::Family family_texts;
    if (!sexp_load_file(text_path, family_texts.doc, error)) return false;
    known_family = cache.families.emplace(text_path, std::move(family_texts)).first;
  }
  TalkTextFiles::Family& table = known_family->second;
  // The document goes into the cache before it is indexed, so the views point at the stored copy.
  // A family first loaded for fast dry runs stays unindexed until a full load needs its texts.
  if (!cache.fast_dry_runs && !table.indexed) {
    table.texts.reserve(sexp_doc_size(table.doc));
    // Views into the document, which the family keeps.
    for (size_t f = 0; f < sexp_doc_size(table.doc); ++f) {
      SexpRef form = sexp_doc_form(table.doc, f);
      if (sexp_child_count(form) <= 2 || !sexp_atom_is(sexp_head(form), "text")) continue;
      table.texts[sexp_text(sexp_child(form, 1))] = sexp_text(sexp_child(form, 2));  // a later form wins
    }
    table.indexed = true;
  }

  SexpDocument doc;
  if (!sexp_load_file(script_path, doc, error)) return false;
  SexpRef found{};
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    SexpRef form = sexp_doc_form(doc, f);
    // The first script with the name is used, unlike the texts, where the last one counts.
    if (sexp_is_list(form) && sexp_atom_is(sexp_head(form), "script") && sexp_text(sexp_child(form, 1)) == name &&
        !sexp_is_list(sexp_child(form, 1))) {
      found = form;
      break;
    }
  }
  if (!sexp_is_valid(found)) {
    error = "no script " + name + " in " + script_path;
    return false;
  }

  // The result is built aside and moved over at the very end, so on a false return the caller's
  // script is as it was.
  TalkScript out;
  out.name = name;
  out.ops.reserve(sexp_child_count(found));  // at most one op a form, and the end
  if (!cache.fast_dry_runs) out.texts.reserve(sexp_child_count(found));
  SexpRef state{};  // the first (state ...), found in the walk over the forms
  int32_t text_ops = 0;
  for (SexpRef c = sexp_child(found, 0); sexp_is_valid(c); c = sexp_next(c)) {
    if (!sexp_is_list(c)) continue;
    SexpRef head = sexp_head(c);
    if (!sexp_is_valid(head) || sexp_is_list(head)) continue;
    // Only the first state form counts. A state form without a value gives 0, and with no such
    // form out.state keeps its default.
    if (!sexp_is_valid(state) && sexp_kind(head) == SEXP_ATOM && sexp_text(head) == "state") state = c;
    bool known = false;
    TalkOp op = make_op(c, sexp_text(head), cache.fast_dry_runs ? nullptr : &table, font, out, text_ops, known);
    if (known) out.ops.push_back(op);
  }
  if (sexp_is_valid(state)) out.state = sexp_child_count(state) > 1 ? talk_atom_int(sexp_child(state, 1)) : 0;
  // A default TalkOp serves as the end op. It is added when the script is empty or its last op is
  // something else, so a loaded script has an end for the runner to stop at.
  if (out.ops.empty() || out.ops.back().type != kTalkOpEnd) out.ops.push_back(TalkOp{});
  script = std::move(out);
  return true;
}
