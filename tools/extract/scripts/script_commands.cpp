/*
 * Turns one event script's commands into the indented lines of its form. A first pass over the
 * whole script settles which text commands belong together; the writer then walks the commands in
 * order, asking those roles whether a text opens a line, was already written or stands unmatched.
 * Texts are named by id, and their wording is only a trailing comment. Nothing is kept between
 * calls.
 */
#include "tools/extract/scripts/script_commands.h"

#include <cstdarg>
#include <cstdio>

#include "framework/lsexp/sexp_fields.h"

namespace {

// The known bits are the three fades together (1 + 2 + 4 = 7), so a word above 7 has some other
// bit set.
enum PortraitFade : uint32_t { FADE_IN = 1, FADE_OUT = 2, FADE_STILL = 4, FADE_KNOWN_BITS = 7 };

int32_t s(uint32_t w) { return static_cast<int32_t>(w); }

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  // Longer output is cut at 255 characters, so callers pass only numbers here and append names and
  // texts, whose length has no bound, with +.
  char buf[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buf, sizeof buf, f, args);
  va_end(args);
  return buf;
}

// Each command's role in the pairing: the pair it opens, or -1.
struct Roles {
  std::vector<int32_t> opens;  // by command: index into pairs, -1
  std::vector<bool> consumed;  // the main of a pair opened by the command before
  std::vector<ScriptTextPair> pairs;
};

Roles text_roles(const EventScript& script) {
  Roles r;
  const size_t n = script.commands.size();
  r.opens.assign(n, -1);
  r.consumed.assign(n, false);
  int32_t number = 0;
  for (size_t i = 0; i < n; ++i) {
    if (script.commands[i].w[0] != EVENT_OP_TEXT) continue;
    // The count runs over the whole script, and a wait or an unpaired text doesn't reset it. For
    // text, wait, text, text, end: command 0 opens a pair alone, command 2 is odd and not that
    // pair's main, so it gets no role, and command 3 opens the next pair alone.
    if (number++ % 2 == 0) {
      const bool paired = i + 1 < n && script.commands[i + 1].w[0] == EVENT_OP_TEXT;
      r.opens[i] = static_cast<int32_t>(r.pairs.size());
      r.pairs.push_back(paired ? ScriptTextPair{static_cast<int32_t>(i + 1), static_cast<int32_t>(i)}
                               : ScriptTextPair{static_cast<int32_t>(i), -1});
    } else if (!r.pairs.empty() && r.pairs.back().main == static_cast<int32_t>(i) && r.pairs.back().furigana >= 0) {
      r.consumed[i] = true;
    }
  }
  return r;
}

std::string text_line(const XbeImage& xbe, const FontGlyphTable& font, const EventScript& script,
                      const ScriptTextPair& pair) {
  const EventCommand& m = script.commands[static_cast<size_t>(pair.main)];
  std::string line = "  (text " + lsexp::sexp_quote_string(cook_script_text_id(script, pair.main));
  line += format(" (at %d %d) (speed %d)", s(m.w[4]), s(m.w[5]), s(m.w[2]));
  if (m.w[3] != 0) line += format(" (flags 0x%x)", m.w[3]);
  line += format(" (color 0x%x)", m.w[6]);
  if (m.w[7] != FURIGANA_DEFAULT_SIZE || m.w[8] != FURIGANA_DEFAULT_SIZE)
    line += format(" (furigana-size %d %d)", s(m.w[7]), s(m.w[8]));
  if (m.w[9] != 0) line += format(" (texture %d)", s(m.w[9]));
  // A reading of one ideographic space is a blank, so its field is left out, though its command is
  // still merged into this line.
  if (pair.furigana >= 0 && cook_script_command_text(xbe, font, script.commands[static_cast<size_t>(pair.furigana)]) !=
                                IDEOGRAPHIC_SPACE_UTF8)
    line += " (furigana " + lsexp::sexp_quote_string(cook_script_text_id(script, pair.furigana)) + ")";
  // The semicolon comments out the rest of the line, so no field may come after it.
  line += ") ; " + cook_text_fold_to_ascii(cook_script_command_text(xbe, font, m)) + "\n";
  return line;
}

std::string portrait_line(const std::vector<std::string>& cast, const EventCommand& c) {
  const int32_t actor = s(c.w[1]);
  std::string line = "  (portrait ";
  // An actor outside the cast list is written as its number, -1 for instance.
  line += actor >= 0 && actor < static_cast<int32_t>(cast.size()) ? cast[static_cast<size_t>(actor)]
                                                                  : std::to_string(actor);
  line += format(" %d (at %d %d) (order %d) (color 0x%x)", s(c.w[2]), s(c.w[3]), s(c.w[4]), s(c.w[5]), c.w[6]);
  if (c.w[7] & FADE_IN) line += " (fade-in)";
  if (c.w[7] & FADE_OUT) line += " (fade-out)";
  if (c.w[7] & FADE_STILL) line += " (still)";
  // The whole word is written, known bits included: 0x9 gives both (fade-in) and (flags 0x9).
  if (c.w[7] > FADE_KNOWN_BITS) line += format(" (flags 0x%x)", c.w[7]);
  return line + ")\n";
}

}  // namespace

// The writer uses the same pass, so both agree on the pairs.
std::vector<ScriptTextPair> cook_script_text_pairs(const EventScript& script) { return text_roles(script).pairs; }

// The index counts all commands, not texts, so a pair at commands 4 and 5 has two ids, ending in
// .4 for the reading and .5 for the text.
std::string cook_script_text_id(const EventScript& script, int32_t command) {
  return script.name + "." + std::to_string(command);
}

std::string cook_script_command_text(const XbeImage& xbe, const FontGlyphTable& font, const EventCommand& command) {
  return cook_text_glyphs_to_utf8(font, cook_text_read_glyph_codes(xbe, command.w[1]));
}

std::string write_script_commands(const XbeImage& xbe, const FontGlyphTable& font,
                                  const std::vector<std::string>& cast_names, const EventScript& script,
                                  int32_t& commands_written) {
  const Roles roles = text_roles(script);
  std::string out = "  (label page-0)\n";
  int32_t page = 0;
  for (size_t i = 0; i < script.commands.size(); ++i) {
    if (roles.consumed[i]) continue;  // written with the reading before it
    ++commands_written;
    const EventCommand& c = script.commands[i];
    switch (c.w[0]) {
      case EVENT_OP_TEXT:
        // A text without a role still leaves its id in the output and counts as a command.
        if (roles.opens[i] >= 0)
          out += text_line(xbe, font, script, roles.pairs[static_cast<size_t>(roles.opens[i])]);
        else
          out += "  (text-skipped " + lsexp::sexp_quote_string(cook_script_text_id(script, static_cast<int32_t>(i))) +
                 ")\n";
        break;
      case EVENT_OP_WAIT:
        // The label isn't counted as a command; the first wait starts page-1.
        out += format("  (wait %d)\n  (label page-%d)\n", s(c.w[3]), ++page);
        break;
      case EVENT_OP_SPRITE:
        out += format("  (sprite %d (at %d %d) (order %d) (color 0x%x)", s(c.w[1]), s(c.w[2]), s(c.w[3]), s(c.w[4]),
                      c.w[5]);
        out += c.w[6] != 0 ? format(" (flags 0x%x))\n", c.w[6]) : std::string(")\n");
        break;
      case EVENT_OP_PORTRAIT:
        out += portrait_line(cast_names, c);
        break;
      case EVENT_OP_DELAY:
        out += format("  (delay %d)\n", s(c.w[1]));
        break;
      case EVENT_OP_PAGE_WAIT:
        out += "  (page-wait)\n";
        break;
      case EVENT_OP_END:
        // No line end, as the caller closes the script's form right after it.
        out += "  (end)";
        break;
      default:
        // An unknown operation keeps all its words, as signed numbers, so none of its data is
        // lost.
        out += format("  (op %d", s(c.w[0]));
        for (int k = 1; k < 13; ++k) out += format(" %d", s(c.w[k]));
        out += ")\n";
        break;
    }
  }
  return out;
}
