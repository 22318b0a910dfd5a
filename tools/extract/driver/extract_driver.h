// The extract driver's records, as the family writers see them: what a writer
// is handed (the output side, the run's progress) and what it hands back (the
// family's manifest forms), and the family table's rows. Shared by the import
// and the companion tool.
//
// The driver runs the selected families in table order over one opened
// source, keeps the progress the setup window reads, writes each family's
// manifest, flushes the data folder to the disk and joins the manifests into
// manifest.sexp, the data folder's mark of completeness.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ExtractSource;
struct PlatformBytes;
struct TextScriptsReads;

// Shared between the setup worker (driver and writers) and the setup
// window on the main thread; every field is one atomic value.
struct ExtractProgress {
  std::atomic<int32_t> overall{0};   // per mille done by the finished families
  std::atomic<int32_t> family{-1};   // table row running, -1 before the first
  std::atomic<int32_t> share{0};     // per mille the running family is worth
  std::atomic<int32_t> expected{0};  // assets the running family will ask for
  std::atomic<int32_t> asked{0};     // assets it has asked for so far
  std::atomic<bool> stop{false};     // the player cancelled
};

// The output side handed to every writer.
struct ExtractOutput {
  std::string root;                  // the data folder; every file goes below it
  std::vector<int32_t> only_assets;  // not empty: asset-by-asset writers take only these
  ExtractProgress* progress = nullptr;
  // The glyph table and event arrays as the text family read them, left for
  // the scripts family of the same run (scripts_family.h), which would read
  // them again; taken by it.
  std::shared_ptr<const TextScriptsReads> text_scripts_reads;
};

// What one family hands back: one complete S-expression form per unit
// written, in the order written, each without a final newline.
struct FamilyManifest {
  std::string family;
  std::vector<std::string> forms;
};

// True when the family is usable; false ends the whole import.
using ExtractFamilyWriter = bool (*)(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

struct ExtractFamily {
  const char* name;   // in selections, log lines and the manifest file's name
  const char* group;  // the label the setup window shows while it runs
  ExtractFamilyWriter writer;
  int32_t weight;           // share of the progress bar
  int32_t expected_assets;  // assets the writer asks for; 0 for none
};

// The family table in running order (import_family_count() rows).
const ExtractFamily* import_family_table();

// Runs the families named in `families` (all of them when empty; names
// matching no row are ignored) in table order, flushes the data folder to the
// disk, then joins their manifests.
// False with `error` set ("stopped", "the NAME family failed" or "can't
// write ROOT/manifest.sexp"); a failure ends the run at once and leaves no
// manifest.sexp behind.
bool import_run_extract(const ExtractSource& source, ExtractOutput& output, const std::vector<std::string>& families,
                        ExtractProgress* progress, std::string& error);
// The bar value in per mille, 0 to 1000.
int32_t import_progress_permille(const ExtractProgress& progress);
size_t import_family_count();
// "" for a row past the table.
const char* import_family_name(size_t row);
const char* import_family_group(size_t row);
// Exact and case-sensitive.
bool import_is_family_name(const std::string& name);

// Test seam: the driver calls `writer` in place of the row's own until it is
// set back to null.
void import_set_family_writer_for_test(size_t row, ExtractFamilyWriter writer);

// After the last family and before the join, the driver flushes the data
// folder's file system (platform_flush_file_system): manifest.sexp vouches
// for every file it lists, so those must be on the disk before it is. A
// failed flush fails the run as a failed join does.
using ExtractFlush = bool (*)(const std::string& root, std::string& error);
// Test seam: the driver calls `flush` in place of the platform's until it is
// set back to null.
void import_set_flush_for_test(ExtractFlush flush);
// Nanoseconds the flush of the latest run took, 0 when that run ended before
// it. For the import benchmark, which counts the flush apart from the driver.
uint64_t import_last_flush_ns();

// Writes ROOT/manifest/FAMILY.sexp: its comment line and each form on its
// own line. False when the file can't be written whole. Not synced here: the
// driver's flush before the join takes it to the disk with the families'
// files. When written is not null and the file was written whole, it
// receives the file's bytes.
bool import_write_family_manifest(const ExtractOutput& output, const FamilyManifest& manifest,
                                  std::string* written = nullptr);
// A family manifest as this run wrote it: ROOT/manifest/FAMILY.sexp's bytes.
struct WrittenManifest {
  std::string family;
  std::string text;
};
// Writes ROOT/manifest.sexp: its comment line and every manifest/*.sexp in
// ascending order of name. It goes through manifest.sexp.tmp, synced and
// renamed over, so a cut join never leaves a gate that looks complete; an
// entry that can't be read whole fails the join, as does a manifest folder
// that can't be listed to the end (a missing one has no entries).
bool import_join_manifests(const ExtractOutput& output);
// The text import_join_manifests writes, in text; false (and the entry named
// on stderr) when an entry can't be read whole. The entries listed in
// written are taken from there, not read back; every other one is read.
bool import_join_text(const ExtractOutput& output, std::string& text,
                      const std::vector<WrittenManifest>* written = nullptr);
// The same text as runs of bytes in order, for writing without joining them
// in memory first: they point into written, into read (where the other
// entries are read to) and at a constant line, so they last as long as those.
bool import_join_pieces(const ExtractOutput& output, const std::vector<WrittenManifest>* written,
                        std::vector<std::string>& read, std::vector<PlatformBytes>& pieces);
