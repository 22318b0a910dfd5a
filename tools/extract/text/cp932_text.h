// Shift-JIS text of the console game's executable as UTF-8.
#pragma once

#include <string>
#include <string_view>

// The bytes converted from Windows code page 932 with invalid characters
// refused; the bytes unchanged when the conversion fails (a name that is not
// Shift-JIS keeps what it holds). Empty gives empty. Cannot fail; keeps no
// state, so any thread may call it.
std::string cook_text_cp932_or_raw(std::string_view bytes);
