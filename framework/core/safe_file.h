// The one writer of the framework's files. The new text goes to a temporary
// name beside the file and is renamed over it, so a failed or cut write never
// leaves a half file. An existing file that does not parse as S-expression
// text is kept aside as "<name>.bad" (once: it replaces an older .bad) before
// it is replaced, with a line on standard error led by the file's tag.
#pragma once

#include <string>
#include <string_view>

namespace lumek {

// tag is the bracketed log tag without brackets ("profiles"). Creates the
// file's folder and missing parents. False, with the old file untouched, when
// anything fails.
bool lumek_write_file_safely(const std::string& path, std::string_view text, std::string_view tag);

}  // namespace lumek
