/*
 * Synthesises the demo sounds and two music loops as float samples and hands each to
 * ContentWriter::WriteOgg. All waves come from one shared sine table, and the noise comes from
 * Random objects with fixed seeds. Looped sounds are built so their end joins their start:
 * LoopNoise uses partials that complete whole cycles over the buffer, Swell modulates with whole
 * cycles, and Note can wrap its tail to the start. Jobs lists each file with its loop flag,
 * channel count, rate and maker. Files exposes its names and loop flags, and WriteFiles runs each
 * maker on a thread of its own.
 */
#include "tools/content/DemoSounds.h"

#include "platform/foundation/math/Math.h"
#include "platform/utility/Random.h"
#include "tools/content/ContentWriter.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <string>

namespace DemoSounds {

namespace {

// sin(2 pi x) from a table (our own sine, so every machine makes the same samples).
class SineTable {
public:
    // The table holds kSize + 1 points, the last being sin(2 pi), so interpolating between entries
    // i and i + 1 never reads past the end.
    SineTable() : mTable(kSize + 1)
    {
        for (int i = 0; i <= kSize; ++i) {
            mTable[size_t(i)] = Math::Sin(Math::TWO_PI * float(i) / float(kSize));
        }
    }
    float operator()(double cycles) const
    {
        // Only the fraction of cycles counts, so whole cycles drop out. For example, 1.25 cycles
        // gives x = 1024, i = 1024 and f = 0, the entry sin(pi / 2) = 1.
        const double x = (cycles - std::floor(cycles)) * kSize;
        // If rounding makes the fraction exactly 1, as with a tiny negative cycles, x is 4096. The
        // clamp turns this into i = 4095 with f = 1, which is the table's last entry.
        const int i = std::min(kSize - 1, int(x));
        const float f = float(x - double(i));
        return mTable[size_t(i)] * (1.0f - f) + mTable[size_t(i) + 1] * f;
    }

private:
    static constexpr int kSize = 4096;
    std::vector<float> mTable;
};

const SineTable& Sine()
{
    // C++ initialises a function-local static once, even when several sound threads reach it
    // together; after that it is only read.
    static const SineTable table;
    return table;
}

// Noise that repeats exactly after `seconds`: random-phase partials at whole multiples of
// 1 / seconds between the two frequencies, each weighted by shape(frequency).
template <class Shape>
std::vector<float> LoopNoise(int rate, float seconds, float low, float high, uint64_t seed, Shape shape)
{
    const int frames = int(float(rate) * seconds);
    std::vector<float> out(size_t(frames), 0.0f);
    Random random(seed);
    // Partial k has the frequency k / seconds and completes exactly k cycles over the buffer. For
    // Wind (4 s, 60 to 1800 Hz), k runs from 240 to 7200 in strides of 46, which gives 152
    // partials starting at 60 Hz.
    const int first = std::max(1, int(low * seconds)), last = int(high * seconds);
    const int stride = std::max(1, (last - first) / 150);
    const SineTable& sine = Sine();
    for (int k = first; k <= last; k += stride) {
        const double phase = random.GetDouble();
        // Each partial takes two random draws, its phase and then its amplitude factor, in k's
        // order, so the seed fixes the partials.
        const float amplitude = shape(float(k) / seconds) * float(0.5 + random.GetDouble());
        const double step = double(k) / double(frames);
        for (int n = 0; n < frames; ++n) {
            out[size_t(n)] += amplitude * sine(phase + step * double(n));
        }
    }
    return out;
}

void Normalise(std::vector<float>& samples, float peak)
{
    float top = 0.0f;
    for (float s : samples) {
        top = std::max(top, Math::FAbs(s));
    }
    // A silent buffer is left as it is instead of dividing by zero; otherwise its largest
    // magnitude becomes exactly peak.
    if (top > 0.0f) {
        for (float& s : samples) {
            s *= peak / top;
        }
    }
}

// Slow swells that also complete whole cycles over the loop.
void Swell(std::vector<float>& samples, int cycles, float depth, float phase)
{
    const double n = double(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // The gain runs between 1 - depth and 1; depth 0.6 gives 0.4 to 1. Because i / n covers
        // one pass, a whole number of swells fits the buffer and the loop's seam matches.
        samples[i] *= 1.0f - depth * 0.5f * (1.0f + Sine()(phase + double(cycles) * double(i) / n));
    }
}

std::vector<float> Wind()
{
    std::vector<float> s = LoopNoise(kEffectRate, 4.0f, 60.0f, 1800.0f, 101, [](float f) { return 1.0f / (1.0f + f / 150.0f); });
    Swell(s, 2, 0.6f, 0.1f);
    Swell(s, 5, 0.25f, 0.7f);
    Normalise(s, 0.6f);
    return s;
}

// The snow under the skis: soft gliding, a fast turn's scraping, a carve's hiss; two takes of each.
std::vector<float> Glide(uint64_t seed)
{
    std::vector<float> s = LoopNoise(kEffectRate, 3.0f, 300.0f, 6000.0f, seed,
                                     [](float f) { return f < 1500.0f ? f / 1500.0f : 1500.0f / f; });
    Swell(s, 3, 0.4f, 0.3f);
    Normalise(s, 0.35f);
    return s;
}

std::vector<float> Scrape(uint64_t seed)
{
    std::vector<float> s = LoopNoise(kEffectRate, 2.0f, 150.0f, 8000.0f, seed, [](float f) { return 1.0f / (1.0f + f / 900.0f); });
    Swell(s, 14, 0.5f, 0.0f);
    Swell(s, 4, 0.3f, 0.5f);
    Normalise(s, 0.7f);
    return s;
}

std::vector<float> Carve(uint64_t seed)
{
    std::vector<float> s = LoopNoise(kEffectRate, 2.0f, 1800.0f, 5200.0f, seed, [](float f) {
        const float d = (f - 3200.0f) / 1200.0f;
        return 1.0f / (1.0f + d * d);
    });
    Swell(s, 6, 0.2f, 0.2f);
    Normalise(s, 0.55f);
    return s;
}

// A one-shot: decaying noise and a low thump.
std::vector<float> Thump(float seconds, float thumpHz, float noiseShare, uint64_t seed)
{
    const int frames = int(kEffectRate * seconds);
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    Random random(seed);
    float lowpass = 0.0f;
    for (int n = 0; n < frames; ++n) {
        const float t = float(n) / float(kEffectRate);
        // A decaying sine whose phase grows as hz x t x (1 - 0.3 t), so the pitch falls during the
        // sound.
        const float body = Math::Exp(-t * 9.0f) * Sine()(double(thumpHz) * t * (1.0 - 0.3 * t));
        // A one-pole low pass over noise: each step moves a quarter of the way toward the new
        // random value, taking off the harshest highs.
        lowpass += 0.25f * (float(random.GetDouble() * 2.0 - 1.0) - lowpass);
        const float crunch = Math::Exp(-t * 6.0f) * lowpass;
        s[size_t(n)] = (1.0f - noiseShare) * body + noiseShare * crunch;
    }
    // A few milliseconds of fade-in so the first sample is not a step.
    for (int n = 0; n < 40 && n < frames; ++n) {
        s[size_t(n)] *= float(n) / 40.0f;
    }
    Normalise(s, 0.8f);
    return s;
}

std::vector<float> Click()
{
    const int frames = int(kEffectRate * 0.04f);
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    for (int n = 0; n < frames; ++n) {
        const float t = float(n) / float(kEffectRate);
        s[size_t(n)] = Math::Exp(-t * 150.0f) * Sine()(2200.0 * t) * std::min(1.0f, float(n) / 10.0f);
    }
    Normalise(s, 0.6f);
    return s;
}

// A tone with harmonics, an attack and a decay, added into out at a time.
// With wrap set, what reaches past the end sounds again from the start (a looped piece).
void Note(std::vector<float>& out, int rate, float start, float seconds, float hz, float volume, int harmonics = 3,
          float decay = 3.0f, int channels = 1, float pan = 0.5f, bool wrap = false)
{
    const int first = int(start * float(rate)), frames = int(seconds * float(rate));
    const size_t total = out.size() / size_t(channels);
    for (int n = 0; n < frames; ++n) {
        size_t index = size_t(first + n);
        // A note running past the end either stops there or, with wrap, continues at index %
        // total; in a 100-frame loop, frame 103 lands on frame 3.
        if (index >= total) {
            if (!wrap) {
                break;
            }
            index %= total;
        }
        const float t = float(n) / float(rate);
        // The attack ramps up over 10 ms and the release falls to 0 over the last 30 ms, so a note
        // neither starts nor ends with a step.
        const float attack = std::min(1.0f, t / 0.01f), release = std::min(1.0f, (seconds - t) / 0.03f);
        float v = 0.0f;
        for (int h = 1; h <= harmonics; ++h) {
            v += Sine()(double(hz) * h * t) / float(h * h);
        }
        v *= volume * attack * release * Math::Exp(-t * decay);
        if (channels == 1) {
            out[index] += v;
        } else {
            out[index * 2] += v * (1.0f - pan);
            out[index * 2 + 1] += v * pan;
        }
    }
}

float Midi(int note)
{
    return 440.0f * Math::Pow(2.0f, float(note - 69) / 12.0f);
}

std::vector<float> Jingle(int variant)
{
    // The 1.6 s buffer holds all five notes: the last starts at 0.48 s, lasts 0.9 s and ends at
    // 1.38 s. variant picks a row of tunes and must be 0, 1 or 2.
    std::vector<float> s(size_t(kEffectRate * 1.6f), 0.0f);
    const int tunes[3][5] = {{72, 76, 79, 84, 84}, {67, 72, 76, 79, 83}, {74, 78, 81, 86, 90}};
    for (int i = 0; i < 5; ++i) {
        Note(s, kEffectRate, 0.12f * float(i), i == 4 ? 0.9f : 0.2f, Midi(tunes[variant][i]), 0.5f, 4, i == 4 ? 2.5f : 6.0f);
    }
    Normalise(s, 0.7f);
    return s;
}

std::vector<float> StartBeep()
{
    std::vector<float> s(size_t(kEffectRate * 3.8f), 0.0f);
    for (int i = 0; i < 3; ++i) {
        Note(s, kEffectRate, float(i), 0.15f, 880.0f, 0.6f, 2, 0.5f);
    }
    Note(s, kEffectRate, 3.0f, 0.6f, 1760.0f, 0.7f, 2, 0.5f);
    Normalise(s, 0.7f);
    return s;
}

// A few bars of music, looped: chords, a bass line, a tune and drums; stereo.
std::vector<float> Music(float bpm, const std::vector<int>& chords, const std::vector<int>& tune, bool drive, uint64_t seed)
{
    const float beat = 60.0f / bpm;
    const int bars = int(chords.size());
    // The piece has one bar of 4 beats per chord. At 96 beats a minute a beat is 0.625 s, so the
    // 8-bar menu music lasts 20 s.
    const float seconds = beat * 4.0f * float(bars);
    std::vector<float> s(size_t(float(kMusicRate) * seconds) * 2, 0.0f);
    for (int bar = 0; bar < bars; ++bar) {
        const int root = chords[size_t(bar)];
        // The second and third bar of every four get a minor third (3 semitones), and the others a
        // major third (4).
        const bool minor = (bar % 4) == 1 || (bar % 4) == 2;
        const int third = minor ? 3 : 4;
        const float t0 = beat * 4.0f * float(bar);
        for (int note : {root + 12, root + 12 + third, root + 19}) {
            // Chord notes last a bar plus 0.3 s and wrap, so the last bar's tail rings into the
            // loop's start. Their pan depends on note % 3.
            Note(s, kMusicRate, t0, beat * 4.0f + 0.3f, Midi(note + 48), 0.12f, 4, 0.4f, 2, 0.35f + 0.1f * float(note % 3), true);
        }
        for (int b = 0; b < 4; ++b) {
            const int bassNote = root + 36 + (drive && b % 2 ? 12 : 0);
            Note(s, kMusicRate, t0 + beat * float(b), beat * 0.9f, Midi(bassNote), 0.35f, 5, 3.0f, 2, 0.5f, true);
        }
    }
    // Each tune entry lasts half a beat, and 0 is a rest. 64 entries fill the menu music's 32
    // beats, and 96 fill the race music's 48 beats.
    for (size_t i = 0; i < tune.size(); ++i) {
        if (tune[i] > 0) {
            Note(s, kMusicRate, beat * 0.5f * float(i), beat * 0.45f, Midi(tune[i]), 0.22f, 3, 4.0f, 2, 0.6f, true);
        }
    }
    // Drums: a kick on every beat, hats between.
    Random random(seed);
    const int beats = bars * 4;
    for (int b = 0; b < beats; ++b) {
        const int first = int(beat * float(b) * float(kMusicRate));
        for (int n = 0; n < int(0.15f * float(kMusicRate)); ++n) {
            const size_t index = size_t(first + n) * 2;
            if (index + 1 >= s.size()) {
                break;
            }
            const float t = float(n) / float(kMusicRate);
            // The phase adds up to 6 extra cycles early on, so the kick starts well above 55 Hz
            // and settles there.
            const float kick = 0.45f * Math::Exp(-t * 25.0f) * Sine()(55.0 * t + 6.0 * (1.0 - std::exp(-t * 40.0)));
            s[index] += kick;
            s[index + 1] += kick;
        }
        if (drive || b % 2 == 1) {
            const int hat = first + int(beat * 0.5f * float(kMusicRate));
            for (int n = 0; n < int(0.05f * float(kMusicRate)); ++n) {
                const size_t index = size_t(hat + n) * 2;
                if (index + 1 >= s.size()) {
                    break;
                }
                const float t = float(n) / float(kMusicRate);
                const float v = 0.08f * Math::Exp(-t * 80.0f) * float(random.GetDouble() * 2.0 - 1.0);
                s[index] += v * 0.7f;
                s[index + 1] += v;
            }
        }
    }
    Normalise(s, 0.8f);
    return s;
}

std::vector<float> MenuMusic()
{
    const std::vector<int> chords = {0, 9, 5, 7, 0, 9, 5, 7};
    std::vector<int> tune;
    const int phrase[16] = {76, 0, 79, 76, 74, 72, 74, 0, 72, 0, 76, 74, 72, 69, 67, 0};
    for (int i = 0; i < 4; ++i) {
        tune.insert(tune.end(), phrase, phrase + 16);
    }
    return Music(96.0f, chords, tune, false, 7);
}

std::vector<float> RaceMusic()
{
    const std::vector<int> chords = {9, 5, 0, 7, 9, 5, 0, 7, 9, 5, 0, 7};
    std::vector<int> tune;
    const int phrase[16] = {81, 84, 81, 79, 81, 0, 76, 79, 77, 76, 74, 76, 72, 74, 76, 0};
    for (int i = 0; i < 6; ++i) {
        tune.insert(tune.end(), phrase, phrase + 16);
    }
    return Music(138.0f, chords, tune, true, 8);
}

struct Job {
    const char* file;
    bool loop;
    int channels;
    int rate;
    std::vector<float> (*make)();
};

// A function-local static, so the list is built once. WriteFiles hands references into it to
// threads, and they stay valid because the list lives until the program ends.
const std::vector<Job>& Jobs()
{
    static const std::vector<Job> jobs = {
        {"sounds/wind1.ogg", true, 1, kEffectRate, Wind},
        {"sounds/ski_weich_langsam.ogg", true, 1, kEffectRate, +[] { return Glide(201); }},
        {"sounds/ski_weich_langsamb.ogg", true, 1, kEffectRate, +[] { return Glide(202); }},
        {"sounds/ski_kurve_schnell3a.ogg", true, 1, kEffectRate, +[] { return Scrape(301); }},
        {"sounds/ski_kurve_schnell3b.ogg", true, 1, kEffectRate, +[] { return Scrape(302); }},
        {"sounds/ski_carve2a.ogg", true, 1, kEffectRate, +[] { return Carve(401); }},
        {"sounds/ski_carve2b.ogg", true, 1, kEffectRate, +[] { return Carve(402); }},
        {"sounds/ski_jump_landing.ogg", false, 1, kEffectRate, +[] { return Thump(0.6f, 70.0f, 0.6f, 501); }},
        {"sounds/collision1.ogg", false, 1, kEffectRate, +[] { return Thump(0.5f, 110.0f, 0.4f, 502); }},
        {"sounds/click1.ogg", false, 1, kEffectRate, Click},
        {"sounds/pomuru0.ogg", false, 1, kEffectRate, +[] { return Jingle(0); }},
        {"sounds/pomuru1.ogg", false, 1, kEffectRate, +[] { return Jingle(1); }},
        {"sounds/pomuru2.ogg", false, 1, kEffectRate, +[] { return Jingle(2); }},
        {"sounds/startbeep.ogg", false, 1, kEffectRate, StartBeep},
        {"sounds/music/menu.ogg", true, 2, kMusicRate, MenuMusic},
        {"sounds/music/race.ogg", true, 2, kMusicRate, RaceMusic},
    };
    return jobs;
}

} // namespace

const std::vector<Sound>& Files()
{
    static const std::vector<Sound> files = [] {
        std::vector<Sound> list;
        for (const Job& job : Jobs()) {
            list.push_back({job.file, job.loop});
        }
        return list;
    }();
    return files;
}

bool WriteFiles(const ContentWriter& writer)
{
    // Each sound on a thread of its own: they share nothing but the sine table.
    std::vector<std::future<bool>> done;
    for (const Job& job : Jobs()) {
        done.push_back(std::async(std::launch::async,
                                  [&writer, &job] { return writer.WriteOgg(job.file, job.channels, job.rate, job.make()); }));
    }
    bool ok = true;
    for (std::future<bool>& result : done) {
        // get() is called before && looks at ok, so every future is waited for even after one of
        // them fails.
        ok = result.get() && ok;
    }
    return ok;
}

} // namespace DemoSounds
