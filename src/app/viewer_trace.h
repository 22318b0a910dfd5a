// The viewer's trace lines on standard output: the fighter line after the
// fight is set up, the step line of fighter 0 and the AI lines of computer
// fighters. They read the World and never change it.
#pragma once
#include <cstdint>
#include <cstdio>

struct State;
struct World;

// Degrees of a World angle, rounded to 16.16 with halves away from zero.
float trace_degrees(uint32_t angle);
// The name of an AI handler number, "?" above 30.
const char* trace_ai_handler_name(uint32_t handler);

void trace_fighter_line(const World& w, std::FILE* out = stdout);
// Fighter 0's step line when `every` is above 0, fighter 0 is active and the
// step is a multiple of it.
void trace_step_line(const World& w, int32_t every, std::FILE* out = stdout);
// One AI line for every active computer fighter when --trace-ai is above 0
// and the step is a multiple of it.
void trace_ai_slots(const State& state, std::FILE* out = stdout);
void trace_ai_lines(const World& w, int32_t every, std::FILE* out = stdout);
