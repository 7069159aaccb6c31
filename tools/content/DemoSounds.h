#pragma once

#include <vector>

class ContentWriter;

// The game's sounds and music, synthesised: the skier's wind and snow loops, the landing and
// collision, the click, the finish-line jingles, the start beeps, and the menu and race music.
// Loops are periodic over their length (every partial and every modulation completes whole
// cycles), so they repeat without a step at the seam.
namespace DemoSounds {

inline constexpr int kEffectRate = 22050;
inline constexpr int kMusicRate = 32000;

struct Sound {
    const char* file;
    bool loop;
};
// Every sound file the generator writes.
const std::vector<Sound>& Files();

bool WriteFiles(const ContentWriter& writer);

} // namespace DemoSounds
