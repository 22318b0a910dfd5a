// One timeline form as read, apart from the Ui's cache, for the harness.
#pragma once
#include "framework/lsexp/sexp.h"
#include "src/ui/timelines.h"

Timeline read_timeline(lsexp::SexpRef form);
