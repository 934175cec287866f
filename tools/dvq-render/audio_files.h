// Audio files through libsndfile. An output is written to a temporary file
// beside its destination and renamed over it only when complete, so a
// failed or interrupted render never leaves a partial file.
#pragma once

#include <sndfile.h>

#include <string>

class AudioInput {
public:
    ~AudioInput();
    bool open(const std::string& path, std::string& error);
    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    sf_count_t frames() const { return info.frames; }
    // Interleaved frames; returns how many were read (0 at the end).
    sf_count_t read(float* interleaved, sf_count_t frames);

private:
    SNDFILE* file = nullptr;
    SF_INFO info{};
};

class AudioOutput {
public:
    ~AudioOutput();  // discards an output that was not committed

    // The libsndfile format for a path's extension and a --format choice
    // ("" for the extension's default, "float", "pcm16", "pcm24").
    static bool formatFor(const std::string& path, const std::string& choice, int& format, std::string& error);

    bool create(const std::string& path, int format, int channels, int sampleRate, std::string& error);
    bool write(const float* interleaved, sf_count_t frames, std::string& error);
    // Closes the temporary file and renames it to the destination.
    bool commit(std::string& error);
    void discard();

    // Removes a pending temporary file; safe inside a signal handler.
    static void discardPendingOnSignal();

private:
    SNDFILE* file = nullptr;
    std::string destination;
    std::string temporary;
};
