// Talk text: number reading shared by the talk scripts and the tables that
// use the same base-prefixed integers.
#pragma once

#include "framework/lsexp/sexp.h"

// The node's text by strtol with base 0 (decimal, 0x hexadecimal, leading 0
// octal; lsexp's sexp_base0_int .value), keeping the low 32 bits; 0 for a
// missing node, a list or text that is no number.
int talk_atom_int(lsexp::SexpRef node);
