// What the saves' own files share beside saves.h.
#pragma once
#include <string>

struct SaveImage;

// save_read_text over a text the caller hands over: the parse keeps it
// rather than a copy (a slot text is some hundred kilobytes, read each scan).
bool save_read_owned_text(std::string&& text, SaveImage& image, std::string& error);
