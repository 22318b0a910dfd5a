// The one writer of the framework's files. The new text goes to a temporary
// name beside the file, synced, and is renamed over it (platform_replace_file),
// so a failed or cut write, or a power cut, leaves the old file or the new one
// at the path, never a half file and never none. An existing file that does
// not parse as S-expression text is first copied aside as "<name>.bad" (once:
// it replaces an older .bad), with a line on standard error led by the file's
// tag. An existing file that cannot be read is left alone and the write fails.
#pragma once

#include <string>
#include <string_view>

namespace lumek {

// tag is the bracketed log tag without brackets ("profiles"). Creates the
// file's folder and missing parents. False, with the old file untouched, when
// anything fails.
bool lumek_write_file_safely(const std::string& path, std::string_view text, std::string_view tag);

}  // namespace lumek
