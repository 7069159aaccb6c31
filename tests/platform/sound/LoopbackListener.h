#pragma once

#include "platform/sound/SoundRenderer.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

constexpr int kRate = 44100;

// Writes a sine tone (amplitude 0.5) as a sound file of the given libsndfile format.
inline bool WriteTone(const std::string& path, int format, double frequency, double seconds, int channels = 1)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    const int frames = int(seconds * kRate);
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[size_t(i * channels + c)] = float(0.5 * std::sin(2 * M_PI * frequency * i / kRate));
        }
    }
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// What the loopback device made audible over some frames: the level and the tone's frequency.
struct Heard {
    double rms = 0;       // over both channels
    double frequency = 0; // from the left channel's zero crossings, Hz
};

// Renders frames and measures them. With ready (a streaming source's word that it has caught up),
// in slices, each rendered once ready says so (or after 30 s, when the sound will tell), so that
// the streaming thread keeps up however busy the machine is.
inline Heard Listen(SoundRenderer& renderer, int frames, const std::function<bool()>& ready = nullptr)
{
    std::vector<float> stereo(size_t(frames) * 2);
    const int slice = ready ? 1024 : frames;
    for (int done = 0; done < frames; done += slice) {
        if (ready) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ready() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int now = std::min(slice, frames - done);
        renderer.Render(stereo.data() + size_t(done) * 2, now);
    }
    Heard heard;
    double sum = 0;
    int crossings = 0;
    for (int i = 0; i < frames; ++i) {
        sum += double(stereo[size_t(2 * i)]) * stereo[size_t(2 * i)] + double(stereo[size_t(2 * i + 1)]) * stereo[size_t(2 * i + 1)];
        if (i > 0 && (stereo[size_t(2 * i)] >= 0) != (stereo[size_t(2 * i - 2)] >= 0)) {
            ++crossings;
        }
    }
    heard.rms = std::sqrt(sum / (2.0 * frames));
    heard.frequency = crossings / 2.0 / (double(frames) / kRate);
    return heard;
}

// Lets a change of gain, pitch or position settle (OpenAL smooths them), then measures.
inline Heard Settled(SoundRenderer& renderer, int frames = 8192)
{
    Listen(renderer, 2048);
    return Listen(renderer, frames);
}
