// The models family: every model-set asset (kind 0, three parameters) as a
// glTF model below models/mechs (machine parts), models/stages (stage
// scenery, also when a machine table names it) or models/misc, pointing at
// the pictures the textures family writes. A machine part without a texture
// set of its own (third parameter below 0) takes its preview paint: the first
// part colour of the leg class whose model it is, or of the first leg class
// stored in the same archive.
//
// Executable tables (signed words, asset numbers above 0 count): body
// 0x25AB88 (7), body sticker 0x25ABA4 (7), leg 0x25ABC0 (21), arm A
// 0x25ACA0 (34), arm B 0x25AC18 (34), back A 0x25AE38 (37), back B 0x25AED0
// (37), stage 0x2211C4 (8); part colours by leg class 0x25AAE0 (21 x 8,
// +0 the address of the class's list, its first word the texture set).
#pragma once

#include "tools/extract/driver/extract_driver.h"

// Logs an unreadable or unparsable set ("models: asset N: why") and goes on;
// false after "models: <the writer's error>" when a model can't be written.
// Ends with "models: N sets written, M unread".
bool write_models_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
