// Helpers shared by the engine's and the movie files' sources.
#pragma once

#include <cstdint>
#include <string>

#include "framework/lsexp/sexp.h"

struct Audio;

uint64_t audio_ticks_ns();
// 10^(mB / 2000), 0 below -9999 mB.
float audio_millibel_gain(int32_t mb);
// strtol with base prefixes over the whole atom text.
bool audio_parse_int(std::string_view text, long& out);
bool audio_parse_float(std::string_view text, float& out);
// The first value of the child list `key` of `list`, or an invalid ref.
lsexp::SexpRef audio_child_value(lsexp::SexpRef list, std::string_view key);
// That value read by audio_parse_int; false when it is missing or no integer.
bool audio_int_value(lsexp::SexpRef list, std::string_view key, long& out);
// The whole file's bytes; false when it doesn't open or a read fails.
bool audio_read_file(const std::string& path, std::string& out);
// Parses a data file; false when it doesn't open, or (with the "doesn't
// parse" line logged) when the text doesn't parse.
bool audio_load_sexp(const std::string& path, lsexp::SexpDocument& doc);
