#pragma once

class ContentWriter;

// The developer modes' scenes: the bone test's biker "scene/bike" with its three falls
// "scene/ani_biker_down1"-"3", and the ground "scene/gro/gro" of the eco, shader and physics
// test modes (a slope down -z below the test skier's place, its finish curve a top-level object).
bool WriteDeveloperScenes(const ContentWriter& writer);
