/*
 * Reads the optional identity of one executable and hashes executables for comparison with it.
 * release_identity_load goes from file to form to fields, and fills a local copy that reaches the
 * caller only after every value has parsed. A form with none of the three values succeeds with set
 * left false, so a caller has to look at set as well as at the result.
 */
#include "tools/extract/source/release_identity.h"

#include <SDL.h>

#include <atomic>
#include <cctype>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

namespace {

std::atomic<uint64_t> digests{0};

// A base-0 integer atom read whole, inside [0, most].
bool read_unsigned(lsexp::SexpRef form, const char* key, uint64_t most, uint64_t& out) {
  const lsexp::SexpRef v = lsexp::sexp_find_arg(form, key, 0);
  // A quoted number is refused here, so (size "1234") fails, while read_digest takes its atom
  // quoted or bare.
  if (lsexp::sexp_is_list(v) || lsexp::sexp_is_string(v)) return false;
  const lsexp::SexpBase0Int n = lsexp::sexp_base0_int(lsexp::sexp_text(v));
  if (!n.whole || !n.in_range || n.value < 0 || static_cast<uint64_t>(n.value) > most) return false;
  out = static_cast<uint64_t>(n.value);
  return true;
}

// One to sixteen hexadecimal digits, with or without "0x": the digest may
// use all 64 bits, which a signed number atom can't hold.
bool read_digest(lsexp::SexpRef form, uint64_t& out) {
  const lsexp::SexpRef v = lsexp::sexp_find_arg(form, "fnv1a", 0);
  if (lsexp::sexp_is_list(v)) return false;
  std::string_view t = lsexp::sexp_text(v);
  // A lone "0x" keeps its prefix and then fails on the x. "0x1F" becomes "1F", and d goes 0, 1,
  // 0x1F.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  if (t.empty() || t.size() > 16) return false;
  uint64_t d = 0;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    d = d << 4 | static_cast<uint64_t>(digit);
  }
  out = d;
  return true;
}

}  // namespace

std::string release_identity_path() {
  std::string path;
  // SDL's string ends in a separator, so none is added, and the caller has to free it. On null the
  // path is relative to the working directory.
  if (char* base = SDL_GetBasePath()) {
    path = base;
    SDL_free(base);
  }
  return path + "assets/release.sexp";
}

bool release_identity_load(const std::string& path, ReleaseIdentity& out, std::string& error) {
  out = ReleaseIdentity{};
  lsexp::SexpDocument doc;
  std::string why;
  if (!lsexp::sexp_load_file(path, doc, why)) {
    error = "the release identity can't be read: " + why;
    return false;
  }
  const lsexp::SexpRef form = lsexp::sexp_doc_find_form(doc, "release");
  if (!lsexp::sexp_is_valid(form)) {
    error = "the release identity " + path + " has no (release) form";
    return false;
  }
  const bool has_id = lsexp::sexp_is_valid(lsexp::sexp_find(form, "title-id"));
  const bool has_size = lsexp::sexp_is_valid(lsexp::sexp_find(form, "size"));
  const bool has_digest = lsexp::sexp_is_valid(lsexp::sexp_find(form, "fnv1a"));
  if (!has_id && !has_size && !has_digest) return true;
  uint64_t id = 0;
  ReleaseIdentity r;
  if (!has_id || !has_size || !has_digest) {
    error = "the release identity " + path + " needs all of (title-id), (size) and (fnv1a)";
    return false;
  }
  // These bounds make the later narrowing of id to 32 bits lossless and keep the size within what
  // a signed atom can hold.
  if (!read_unsigned(form, "title-id", UINT32_MAX, id) || !read_unsigned(form, "size", INT64_MAX, r.size) ||
      !read_digest(form, r.digest)) {
    error = "the release identity " + path + " has a value that is not a number";
    return false;
  }
  r.title_id = static_cast<uint32_t>(id);
  r.set = true;
  out = r;
  return true;
}

uint64_t release_fnv1a(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;  // the FNV-1a offset basis
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;  // the FNV prime
  }
  return h;
}

uint64_t release_digest_count() { return digests.load(); }

uint64_t release_digest_executable(const uint8_t* data, size_t size) {
  digests.fetch_add(1);
  return release_fnv1a(data, size);
}
