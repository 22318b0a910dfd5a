// The one release of the console game's executable whose tables the extract
// families read at fixed addresses: its title id, its size and the 64-bit
// FNV-1a digest of its bytes. The values are not part of the port; they are
// read at every open from assets/release.sexp beside the program, which
// ships without them:
//
//   (release)                                   no identity: a copy is read as it is
//   (release (title-id 0x12345678) (size 1234)  all three, or the file is refused
//            (fnv1a "0123456789abcdef"))
//
// The open logs what it found of a copy in the same terms ("title id ...,
// ... bytes, FNV-1a ..."), so a player or packager can pin their own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ReleaseIdentity {
  bool set = false;  // false: no identity, the release check is skipped
  uint32_t title_id = 0;
  uint64_t size = 0;    // of default.xbe, in bytes
  uint64_t digest = 0;  // FNV-1a of default.xbe's bytes in file order
};

// "<program folder>/assets/release.sexp".
std::string release_identity_path();
// Reads the identity file. False with a message naming the file and the
// cause when it can't be read, doesn't parse, or holds some values only.
bool release_identity_load(const std::string& path, ReleaseIdentity& out, std::string& error);

// 64-bit FNV-1a.
uint64_t release_fnv1a(const uint8_t* data, size_t size);

// How many executables the open has digested in this process (a test seam:
// an executable of the wrong size is never digested).
uint64_t release_digest_count();
// The open digests through this, which counts.
uint64_t release_digest_executable(const uint8_t* data, size_t size);
