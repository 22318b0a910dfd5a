// The source revision (seven hexadecimal digits) and its date, defined in a
// source that the configure step generates in the build folder
// (cmake/BuildIdentity.cmake): a new commit rebuilds that file alone.
#pragma once

extern const char kBuildCommit[];
extern const char kBuildDate[];
