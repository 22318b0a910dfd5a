// The help lines of PC CONFIG that the console game's tickers show: its
// text in full-width characters for the console font, and the page help
// lines the PC CONFIG screen shows that way.
#pragma once
#include <string>
#include <string_view>

// `lead` ideographic spaces, the text with spaces as U+3000 and printable
// ASCII moved to U+FF01..U+FF5E (other bytes copied), then four more spaces.
std::string pcconfig_full_width(std::string_view text, int lead);
// The help line of the options menu's PC CONFIG entry.
std::string pcconfig_options_help_text();
// The help line of a page while the focus is on the page column.
std::string pcconfig_page_help_text(int page);
