#!/usr/bin/env python3
"""The door exit toward a point straight behind the fighter, and the fast
walk-in's gate window, in the rules' 32-bit angle and 16.16 arithmetic.
Prints the figures slot_scenes_test.cpp holds."""

AIM_WINDOW = 68360699  # about 5.73 degrees
TURN_STEP = 35786628  # about 3.0 degrees a step
STRIDE = 6554  # 0.1 a step


def signed32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x >= 1 << 31 else x


heading, target = 0, 1 << 31  # the point is at (0, -10.0): a half turn away
turns = 0
while not -AIM_WINDOW <= signed32(target - heading) <= AIM_WINDOW:
    e = signed32(target - heading)
    heading = (heading + max(-TURN_STEP, min(TURN_STEP, e))) & 0xFFFFFFFF
    turns += 1
print(f"turns {turns} left {signed32(target - heading)} heading {signed32(heading)}")

distance, strides = 10 << 16, 0
while distance >= 6555:
    distance -= STRIDE
    strides += 1
print(f"strides {strides} landing {distance}")

# A computer opponent's walk-in: 3.0 a step from 540.0; the gate opens when
# the countdown lies in (480.0 - 3.0, 480.0]; the walk ends on the step that
# finds the countdown below 180.0.
timer, steps, opened = 540, 0, []
while True:
    steps += 1
    if timer < 180:
        break
    timer -= 3
    if 477 < timer <= 480:
        opened.append(timer)
print(f"gate opens at {opened} walk steps {steps}")
