// Audio files through libsndfile: an input read to its real end, whatever
// its header announces, and an output encoded as asked and written through
// an OutputDestination.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output_destination.h"

// Headerless input ("-t s16le", "f32le", ...), with its rate and channels.
struct RawInputFormat {
    int format = 0;  // 0: not raw; else SF_FORMAT_RAW | subtype | endianness
    int sampleRate = 0;
    int channels = 0;
};
// The libsndfile format for a raw type name; false if the name is unknown.
bool rawFormatFor(const std::string& type, int& format);
extern const char* const kRawTypeNames;  // for usage and error texts

class AudioInput {
public:
    ~AudioInput();
    // path "-" is standard input; it is read whole into a temporary file
    // first, because decoders such as FLAC's need to seek.
    bool open(const std::string& path, const RawInputFormat& raw, std::string& error);
    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    int format() const { return info.format; }
    // The header's frame count, or -1 when it cannot be believed (a stream
    // of unknown length). Never used to decide where the audio ends.
    std::int64_t announcedFrames() const;
    // Interleaved frames; 0 at the end of the audio or on a decoder error.
    sf_count_t read(float* interleaved, sf_count_t frames);
    // After read() returned 0: the decoder's error, or empty at a clean end.
    const std::string& decoderError() const { return failure; }
    // Title, artist and the other text tags, by libsndfile's SF_STR_ ids.
    std::vector<std::pair<int, std::string>> tags() const;

private:
    SNDFILE* file = nullptr;
    SF_INFO info{};
    bool fromStream = false;
    std::string failure;
};

// How an output is encoded, chosen before rendering.
struct OutputEncoding {
    int format = 0;         // libsndfile container | subtype
    bool dither = true;     // TPDF dither when quantizing to integers
    bool largeFile = false; // written as RF64, downgraded to WAV if it stays small
};

class AudioOutput {
public:
    ~AudioOutput();  // discards an output that was not committed

    // The encoding for a path's extension (or the type named by
    // containerChoice), an --format choice ("" follows the input, "float",
    // "pcm16", "pcm24") and the input's format. estimatedBytes < 0 means the
    // length is unknown.
    static bool encodingFor(const std::string& path, const std::string& containerChoice, const std::string& choice,
                            int inputFormat, std::int64_t estimatedBytes, OutputEncoding& encoding,
                            std::string& error);
    // Bytes per sample of an encoding's data, for size estimates (0 if compressed).
    static int bytesPerSample(int format);

    bool create(OutputDestination& destination, const OutputEncoding& encoding, int channels, int sampleRate,
                std::string& error);
    void setTags(const std::vector<std::pair<int, std::string>>& tags);
    // Floats as they are for float files; integers are quantized here (NaN
    // and infinities written as 0, beyond full scale clipped).
    bool write(const float* interleaved, sf_count_t frames, std::string& error);
    // Closes the file and commits the destination.
    bool commit(std::string& error);
    void discard();
    // The container's name as written: "WAV", "RF64", "FLAC", ...
    std::string containerName() const;

private:
    bool writeQuantized(const float* interleaved, sf_count_t frames, std::string& error);

    OutputDestination* destination = nullptr;
    SNDFILE* file = nullptr;
    OutputEncoding encoding;
    int channels = 0, integerBits = 0;
    std::int64_t dataBytes = 0, byteLimit = 0;
    std::uint64_t ditherState = 0x9E3779B97F4A7C15ull;
    std::vector<int> quantized;
    std::vector<float> finite;
};
