// Virtual pads and scripted input: automated runs drive the game without a
// person. KESTRELGRIND_PADS attaches up to four SDL virtual gamepads at start;
// the KESTRELGRIND_MOUSE_*, _KEY_PRESS, _TEXT and _PAD_* variables schedule
// input by frame number. Scripted input is pushed as ordinary SDL events or set
// as virtual joystick state just before the frame's events are polled, so it
// takes the same path as a person's input.
//
// Every variable is re-read on each call; entries are separated by ','. An
// entry whose numbers do not all parse (or overflow, or are not finite) or
// whose frame is not the current one is ignored.
#pragma once
#include <cstdint>

// Attaches KESTRELGRIND_PADS (at most 4) virtual pads; prints
// "virtual pad %d: joystick %u" per pad, "virtual pad: <error>" on stderr per
// failure. Call once, after SDL started with video and gamepads.
void input_attach_virtual_pads();

// Injects the scripted input due on `frame`; call when the frame counter
// changes, before the frame's events are polled.
void input_inject_scripted(int32_t frame);
