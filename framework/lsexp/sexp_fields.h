// Field readers and writing helpers on top of the reader in sexp.h.
//
// Readers that take an error string write into it only while it is empty, so
// after a run of reads it holds the first failure of the load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lsexp/setting_value.h"
#include "framework/lsexp/sexp.h"

namespace lsexp {

struct SexpToken {
  uint32_t kind = 0;  // 0 '(', 1 ')', 2 atom, 3 string
  std::string text;
  uint32_t line = 0;
  uint32_t column = 0;
};

// Files and documents.
bool sexp_load_file(const std::string& path, SexpDocument& doc, std::string& error);
// The whole file as text; nothing when it is missing or cannot be read.
std::optional<std::string> sexp_read_text_file(const std::string& path);
// What reading a whole file found. Missing means nothing is at the path;
// unreadable, that something is there whose bytes could not all be read (a
// folder, no permission, an I/O error), which a writer must leave alone.
enum class SexpFileState { read, missing, unreadable };
// sexp_read_text_file telling the two failures apart; text is set only on
// read, and why (optional) only on unreadable: the system's text for the
// error ("Permission denied", "Is a directory") or what else went wrong.
SexpFileState sexp_read_text_file_state(const std::string& path, std::string& text, std::string* why = nullptr);
SexpRef sexp_doc_find_form(const SexpDocument& doc, std::string_view name);
bool sexp_create_dirs(const std::string& path);
std::string sexp_quote_string(std::string_view text);
// The same quoted text written at out, which has room for 2 * size + 2
// bytes; returns the end. For writers that build a line in place.
char* sexp_quote_into(char* out, std::string_view text);
std::vector<SexpToken> sexp_tokenize(std::string_view text, std::vector<SexpError>* errors = nullptr);

// Optional field readers: (name v) with v read by the node readers.
// sexp_field_X(list, name) is sexp_node_X(sexp_find_arg(list, name, 0)).
std::optional<int32_t> sexp_field_int(SexpRef list, std::string_view name);
std::optional<float> sexp_field_float(SexpRef list, std::string_view name);
std::optional<std::string> sexp_field_string(SexpRef list, std::string_view name);  // same as sexp_find_string
std::optional<int32_t> sexp_node_int(SexpRef r);                                    // integer rules: see sexp.h
std::optional<float> sexp_node_float(SexpRef r);
std::optional<std::string> sexp_node_string(SexpRef r);
std::optional<SettingValue> sexp_node_setting_value(SexpRef r);

// Typed readers with messages; true on success.
// Base 0, the whole atom (sexp_base0_int); out holds the leading number even
// when the read fails.
bool sexp_read_number(std::string& error, SexpRef node, int64_t& out);
bool sexp_read_i32_field(std::string& error, SexpRef list, std::string_view name, int32_t& out);
bool sexp_read_i64_field(std::string& error, SexpRef list, std::string_view name, int64_t& out);
bool sexp_read_i16_field(std::string& error, SexpRef list, std::string_view name, int16_t& out);
bool sexp_read_i16_list(std::string& error, SexpRef list, std::string_view name, int16_t* values, uint32_t count,
                        int16_t fallback, bool exact);

// 16.16 fixed point from the node's text, rounded half away from zero.
int32_t sexp_atom_to_fixed(SexpRef r);
// The conversion behind it, exact from the float's bits: NaN gives 0, the
// result saturates to the i32 range.
int32_t sexp_float_to_fixed(float f);

}  // namespace lsexp
