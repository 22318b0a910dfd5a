// The scripted-input entry parsers (shared with the fuzz harness) and the
// virtual pad list's teardown for tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A parsed entry: the leading integers and floats in order, and the text field
// (key name, pad control name or typed text) where the format has one.
struct ScriptedEntry {
  int32_t ints[4] = {};
  float floats[3] = {};
  std::string text;
  int fields = 0;  // how many fields parsed, as sscanf counts them
};

// Entry formats: "F:dx:dy", "F:y", "F:button", "F:key name", "F:text",
// "F:pad", "S:pad:L:R:CX:CY", "F:pad:name:H".
enum class ScriptedFormat { kMouseMove, kMouseWheel, kMouseClick, kKeyPress, kText, kPadUnplug, kPadSpin, kPadPress };

// Splits `list` at ',' and parses each entry; every entry comes back, with
// `fields` telling how far it parsed.
std::vector<ScriptedEntry> input_parse_scripted(ScriptedFormat format, std::string_view list);

// Splits text into pieces of at most `limit` bytes without cutting a UTF-8
// sequence (a malformed byte counts as one character).
std::vector<std::string> input_split_utf8(std::string_view text, size_t limit);

// Closes and detaches every virtual pad still attached and forgets the list
// and the carried mouse fractions.
void input_close_virtual_pads();
