/*
 * Builds the bytes stretch by stretch until exactly size bytes; each stretch is 16384 to 65535
 * bytes, cut short at the end. Its kind is drawn from the same generator: half are random 64-bit
 * words, four in ten are words from kWords joined by blanks or an occasional line feed, and one in
 * ten repeats one record line. The same seed and size give the same bytes.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

// Bytes that compress about as a game's files do: stretches of random bytes (textures and sounds,
// compressed already), text from a small vocabulary (scripts, tables) and repeated records.
inline std::string MakeGameLikeContent(std::mt19937_64& random, size_t size)
{
    static const char* const kWords[] = {
        "slope", "gate", "skier", "camera", "track", "snow", "ice", "jump", "finish", "start",
        "split", "time", "wind", "fog", "tree", "flag", "speed", "turn", "edge", "pole",
        "boot", "binding", "carve", "drift", "crowd", "banner", "light", "shadow", "mesh", "bone",
        "texture", "sound"};
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const size_t stretch = std::min<size_t>(size - bytes.size(), 16384 + random() % 49152);
        const size_t end = bytes.size() + stretch;
        const unsigned kind = random() % 10;
        if (kind < 5) {
            while (bytes.size() < end) {
                const uint64_t word = random();
                // The last word is cut to what fits, so the stretch ends exactly at end.
                bytes.append(reinterpret_cast<const char*>(&word), std::min<size_t>(8, end - bytes.size()));
            }
        } else if (kind < 9) {
            while (bytes.size() < end) {
                bytes += kWords[random() % std::size(kWords)];
                bytes += random() % 12 == 0 ? '\n' : ' ';
            }
            // The last word may run past the stretch; resize cuts it back to end.
            bytes.resize(end);
        } else {
            // One record is drawn per stretch and repeated throughout it.
            const std::string record = "record " + std::to_string(random() % 1000) + " 0.000 1.000 2.000 flags=0;\n";
            while (bytes.size() < end)
                bytes += record;
            bytes.resize(end);
        }
    }
    return bytes;
}
