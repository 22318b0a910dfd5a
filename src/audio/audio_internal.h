// Helpers shared by the engine's sources: the clock, gains and the table readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"

struct Audio;

uint64_t audio_ticks_ns();
// 10^(mB / 2000), 0 below -9999 mB.
float audio_millibel_gain(int32_t mb);
// An integer atom: strtol with base prefixes over the whole text (lsexp's
// sexp_base0_int, whole and in range); false for anything else.
bool audio_int_atom(lsexp::SexpRef atom, long& out);
// Value 0 of the child list `key` of `list` (sexp_find_arg) read by
// audio_int_atom; false when it is missing or no integer.
bool audio_int_value(lsexp::SexpRef list, std::string_view key, long& out);
// Value 0 of `key` as a finite number (sexp_node_float); "nan", "inf" and
// values past the float range are malformed.
bool audio_float_value(lsexp::SexpRef list, std::string_view key, float& out);
// Parses a data file (sexp_load_file); false when it doesn't open, or (with
// the "doesn't parse" line logged) when the text doesn't parse.
bool audio_load_sexp(const std::string& path, lsexp::SexpDocument& doc);
