// Parses outside bytes and walks every node through the accessors, keyed
// lookups and field readers, checking the invariants that callers rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

using namespace lsexp;

namespace {

// Calls abort itself instead of using assert, so the checks still run in builds that define
// NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Recursion falls by one budget step per nesting level, which bounds the stack on deeply nested
// input. A node reached at budget 0 still goes through the accessors above, but its children are
// not walked.
void visit(SexpRef r, std::string& error, int budget) {
  (void)sexp_text(r);
  (void)sexp_node_int(r);
  (void)sexp_node_float(r);
  (void)sexp_node_string(r);
  (void)sexp_node_setting_value(r);
  (void)sexp_atom_to_fixed(r);
  (void)sexp_base0_int(sexp_text(r));
  int64_t n = 0;
  (void)sexp_read_number(error, r, n);
  if (!sexp_is_list(r) || budget <= 0) return;
  uint32_t count = 0;
  for (SexpRef it = sexp_children(r); sexp_iter_ne(it, sexp_children_end(sexp_children(r))); it = sexp_iter_next(it)) {
    ++count;
    SexpRef child = sexp_iter_deref(it);
    // Every child list's head is a key to look up, first through the
    // index (or walk) and then checked against the walk.
    if (count > 1 && sexp_is_list(child)) {
      // The first child is skipped because it is the list's own head, not a keyed entry.
      SexpRef head = sexp_head(child);
      if (sexp_kind(head) == SEXP_ATOM && sexp_is_valid(head)) {
        std::string_view key = sexp_text(head);
        SexpRef found = sexp_find(r, key);
        check(sexp_is_valid(found));
        // With duplicate keys the lookup must give the first one: in (r (a 1) (a 2)), looking up
        // "a" from the second entry has to return (a 1), whose index is lower. Finding nothing is
        // also a failure, since child itself carries the key.
        check(found.index <= child.index);
        check(sexp_atom_is(sexp_head(found), key));
        (void)sexp_find_int(r, key);
        (void)sexp_find_float(r, key);
        (void)sexp_find_float(r, key);
        (void)sexp_find_string(r, key);
        (void)sexp_field_int(r, key);
        (void)sexp_field_float(r, key);
        (void)sexp_field_string(r, key);
        int32_t i32 = 0;
        // The list has room for the 4 values passed as its limit below; the two must change
        // together. The last argument alternates with the child's position: false for the second
        // child, true for the third.
        int16_t i16 = 0, list[4];
        (void)sexp_read_i32_field(error, r, key, i32);
        (void)sexp_read_i16_field(error, r, key, i16);
        (void)sexp_read_i16_list(error, r, key, list, 4, 0, (count & 1) != 0);
      }
    }
    visit(child, error, budget - 1);
  }
  // The iterator and the stored count must agree on the number of children, for an empty list too,
  // where both are 0.
  check(count == sexp_child_count(r));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SexpDocument doc = sexp_parse(text);
  // The flag and the error list must tell the same story: a failed parse has at least one error, a
  // good one has none.
  check(doc.ok == doc.errors.empty());
  for (const SexpError& e : doc.errors) check(e.line >= 1 && e.column >= 1);
  std::string error;
  // Walks whatever forms the document holds even when the parse failed, so partial trees are
  // checked as well.
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) visit(sexp_doc_form(doc, i), error, 64);
  (void)sexp_doc_find_form(doc, "a");
  // Writers' quoting reads back unchanged.
  std::string q = sexp_quote_string(text);
  // Any bytes at all, once quoted, must parse as exactly one form whose text equals the input;
  // empty input must come back as one empty string, not as no form.
  SexpDocument back = sexp_parse(q);
  check(back.ok && sexp_doc_size(back) == 1 && sexp_text(sexp_doc_form(back, 0)) == text);
  std::vector<SexpError> errors;
  (void)sexp_tokenize(text, &errors);
  SexpStats stats;
  sexp_doc_stats(doc, stats);
  return 0;
}
