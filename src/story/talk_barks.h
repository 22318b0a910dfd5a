// The bark index: which bark script (scripts/bark.sexp) each 32-bit id names.
// The console game addresses a bark by the data address of a word that
// points to it; the import keeps those addresses in each script's used-by
// list as (data ID) members. The fight's HUD and the lessons take the whole
// id list; the scene text looks names up by id.
//
// The process-wide index is made on first use and filled once: the fill is
// marked as tried before the file is read, so a failed read (reported once
// on standard error) leaves it empty for the rest of the run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Ui;

using BarkIndex = std::map<int32_t, std::string>;

// Adds the ids of a bark file's text: every top-level (script NAME ...) form
// gives NAME to the ids of its (used-by (data ID) ...) members (C number
// syntax, 0x hexadecimal) and of its (reaction-profile RECORD WORD NAME)
// members, whose id is that word's address in the profiles' table; a later
// script takes an id over.
void talk_add_bark_ids(BarkIndex& index, std::string_view text);
// Reads data_folder/scripts/bark.sexp into index; false with the reader's
// message when the file cannot be read.
bool talk_read_bark_index(BarkIndex& index, const std::string& data_folder, std::string& error);
// The process-wide index, filled on the first call from data_folder; a
// failed read prints "scene text: " and the message to standard error.
const BarkIndex& talk_bark_index(const std::string& data_folder);
// Every id of the index in ascending order (the Ui's data folder).
std::vector<int32_t> talk_bark_script_ids(const Ui& ui);
// Fills the process-wide index on the first call (the Ui's data folder);
// later calls do nothing.
void talk_find_bark_script(const Ui& ui);
