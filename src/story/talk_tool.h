// The talk tool. Least form: says it is not available and fails.
#pragma once
struct Options;
int talk_run_tool(const Options& options);
