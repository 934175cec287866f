/*
 * Reads audio through libsndfile for a render and writes the result back in a chosen container and
 * sample format. Input is opened from a path or from standard input, and read() hands out
 * interleaved floats until a short read shows the end or a decoder error. On the output side,
 * encodingFor() settles container and subtype before rendering, and create(), setTags(), write()
 * and commit() then run in that order. create() derives the byte limit, the integer width and the
 * dither seed that write() relies on. Whatever has not been committed is thrown away by discard(),
 * which the destructor also calls.
 */
#include "audio_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Containers whose sizes are 32-bit fields hold at most this much data.
constexpr std::int64_t kPlainContainerLimit = 0xFFFFFFFFll - (1 << 20);
// 2^40 frames is about 265 days at 48 kHz, so announcedFrames() treats a count this large as a
// placeholder and not as a length.
constexpr std::int64_t kUnbelievableFrames = std::int64_t(1) << 40;

// The result keeps its dot, as kContainers expects: "Take.WAV" gives ".wav", and a name without an
// extension gives "", which matches no container.
std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // std::tolower is undefined for negative values, which bytes above 127 would be where char is
    // signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Copies all of standard input into a nameless temporary file.
int spoolStandardInput(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dvq-render-in.XXXXXX";
    // mkstemp replaces the X's in place, so the pattern must be a writable string.
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot create a temporary file for standard input: " + std::string(std::strerror(errno));
        return -1;
    }
    // Once unlinked, the file lives only as long as its descriptor, so nothing is left behind
    // however the program ends.
    unlink(pattern.c_str());
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        // A failed read skips the write loop and reaches the shared error exit below with written
        // false.
        bool written = got > 0;
        // write() may take only part of the buffer. If it stores 40000 of 65536 bytes, the next
        // pass writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; written && done < got;) {
            const ssize_t put = write(descriptor, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            written = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!written) {
            // The message is built before close(), which could change errno.
            error = (got < 0 ? "cannot read standard input: " : "cannot store standard input: ") +
                    std::string(std::strerror(errno));
            close(descriptor);
            return -1;
        }
    }
    // The offset stands at the end after the copy, and the decoder must start at the first byte.
    lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}

// The format here is subtype and endianness only; rawFormatFor() adds SF_FORMAT_RAW.
struct RawType {
    const char* name;
    int format;
};
const RawType kRawTypes[] = {
    {"s16le", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE}, {"s16be", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
    {"s24le", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE}, {"s24be", SF_FORMAT_PCM_24 | SF_ENDIAN_BIG},
    {"s32le", SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE}, {"s32be", SF_FORMAT_PCM_32 | SF_ENDIAN_BIG},
    {"f32le", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE},  {"f32be", SF_FORMAT_FLOAT | SF_ENDIAN_BIG},
    {"f64le", SF_FORMAT_DOUBLE | SF_ENDIAN_LITTLE}, {"f64be", SF_FORMAT_DOUBLE | SF_ENDIAN_BIG},
    {"u8", SF_FORMAT_PCM_U8},                       {"s8", SF_FORMAT_PCM_S8},
};

struct Container {
    const char* extension;
    int format;
    int fixedSubtype;  // an encoder's own (Vorbis, Opus, MP3), or 0
};
// Extensions are compared with their dot. Several may share a format, and .ogg and .opus differ
// only in their fixed subtype.
const Container kContainers[] = {
    {".wav", SF_FORMAT_WAV, 0},
    {".rf64", SF_FORMAT_RF64, 0},
    {".w64", SF_FORMAT_W64, 0},
    {".aif", SF_FORMAT_AIFF, 0},
    {".aiff", SF_FORMAT_AIFF, 0},
    {".au", SF_FORMAT_AU, 0},
    {".flac", SF_FORMAT_FLAC, 0},
    {".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {".opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {".mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// The subtype that keeps the input's resolution: 16 bits for 16 bits or
// fewer, 24 for 24, float for everything else (32-bit, float, compressed).
int subtypeFollowing(int inputFormat) {
    // The mask removes container and endianness, so a 24-bit FLAC and a 24-bit WAV are treated
    // alike.
    switch (inputFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return SF_FORMAT_PCM_16;
        case SF_FORMAT_PCM_24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_FLOAT;
    }
}

bool isFloatSubtype(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

}  // namespace

// This text is kept separately from kRawTypes, so a type added there must be added here too.
const char* const kRawTypeNames = "s16le, s16be, s24le, s24be, s32le, s32be, f32le, f32be, f64le, f64be, u8, s8";

// Names match exactly, including case. An unknown name leaves format untouched.
bool rawFormatFor(const std::string& type, int& format) {
    for (const RawType& raw : kRawTypes)
        if (type == raw.name) {
            format = SF_FORMAT_RAW | raw.format;
            return true;
        }
    return false;
}

AudioInput::~AudioInput() {
    if (file) sf_close(file);
}

bool AudioInput::open(const std::string& path, const RawInputFormat& raw, std::string& error) {
    const std::string name = path == "-" ? "standard input" : path;
    // libsndfile wants a zeroed SF_INFO when it is to detect the format itself. Headerless data
    // has nothing to detect, so its format, rate and channels are filled in below.
    info = SF_INFO{};
    if (raw.format) {
        info.format = raw.format;
        info.samplerate = raw.sampleRate;
        info.channels = raw.channels;
    }
    if (path == "-") {
        fromStream = true;
        // Headerless samples are read as they come; anything else is stored
        // first, as its decoder may seek.
        const int descriptor = raw.format ? STDIN_FILENO : spoolStandardInput(error);
        if (descriptor < 0) return false;
        // SF_TRUE makes sf_close() close the spooled descriptor, which also frees the unlinked
        // file. Standard input itself is left open.
        file = sf_open_fd(descriptor, SFM_READ, &info, raw.format ? SF_FALSE : SF_TRUE);
        if (!file && !raw.format) close(descriptor);
    } else {
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file) {
        error = "cannot read " + name + ": " + sf_strerror(nullptr);
        return false;
    }
    // On this failure file stays set, and the destructor closes it.
    if (info.samplerate < 1 || info.samplerate > 768000) {
        error = name + " has a sample rate of " + std::to_string(info.samplerate) + " Hz; 1 Hz to 768 kHz is read";
        return false;
    }
    return true;
}

// Input from standard input reports -1 even when it was spooled and its header gave a count.
std::int64_t AudioInput::announcedFrames() const {
    if (fromStream || info.frames < 0 || info.frames >= kUnbelievableFrames) return -1;
    return info.frames;
}

sf_count_t AudioInput::read(float* interleaved, sf_count_t frames) {
    // A decoder error is final: once it is recorded, later calls return 0 without touching the
    // decoder.
    if (!failure.empty()) return 0;
    const sf_count_t got = sf_readf_float(file, interleaved, frames);
    // Frames decoded before an error are still returned. If 300 of 512 arrive and the decoder
    // fails, this call returns 300 and the next one returns 0.
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) failure = sf_strerror(file);
    return got > 0 ? got : 0;
}

std::vector<std::pair<int, std::string>> AudioInput::tags() const {
    std::vector<std::pair<int, std::string>> found;
    // sf_get_string() gives null for a tag the file lacks. The text is copied, since the pointer
    // belongs to the open file.
    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id)
        if (const char* text = sf_get_string(file, id); text && *text) found.emplace_back(id, text);
    return found;
}

AudioOutput::~AudioOutput() { discard(); }

// The subtype is settled in layers: first the input's resolution, then an explicit choice, then
// the container's own codec, then what FLAC can hold. Size is judged last, because it may change a
// WAV into RF64.
bool AudioOutput::encodingFor(const std::string& path, const std::string& containerChoice, const std::string& choice,
                              int inputFormat, std::int64_t estimatedBytes, OutputEncoding& encoding,
                              std::string& error) {
    const std::string extension = containerChoice.empty() ? lowerExtension(path) : "." + containerChoice;
    const Container* container = nullptr;
    for (const Container& candidate : kContainers)
        if (extension == candidate.extension) container = &candidate;
    if (!container) {
        error = containerChoice.empty()
                    ? "cannot tell the output format from '" + path +
                          "': use .wav, .rf64, .w64, .aiff, .au, .flac, .ogg, .opus or .mp3"
                    : "unknown output type '" + containerChoice +
                          "': use wav, rf64, w64, aiff, au, flac, ogg, opus or mp3";
        return false;
    }
    int subtype = subtypeFollowing(inputFormat);
    if (choice == "float") {
        subtype = SF_FORMAT_FLOAT;
    } else if (choice == "pcm16") {
        subtype = SF_FORMAT_PCM_16;
    } else if (choice == "pcm24") {
        subtype = SF_FORMAT_PCM_24;
    } else if (!choice.empty()) {
        error = "unknown --format '" + choice + "': use float, pcm16 or pcm24";
        return false;
    }
    // These containers have a single codec, so even a valid choice such as pcm16 is refused rather
    // than ignored.
    if (container->fixedSubtype) {
        if (!choice.empty()) {
            error = std::string("--format does not apply to ") + container->extension + " output";
            return false;
        }
        subtype = container->fixedSubtype;
    }
    // FLAC stores integers only. An explicit float request is an error, but float that merely
    // followed from the input, such as an MP3, becomes 24-bit.
    if (container->format == SF_FORMAT_FLAC && subtype == SF_FORMAT_FLOAT) {
        if (choice == "float") {
            error = ".flac output takes --format pcm16 or pcm24";
            return false;
        }
        subtype = SF_FORMAT_PCM_24;
    }
    encoding.format = container->format | subtype;
    encoding.largeFile = false;
    // An unknown length counts as possibly too large. That turns WAV into RF64, while AIFF and AU
    // are let through and checked block by block in write(). Two hours of 96 kHz stereo float are
    // 5,529,600,000 bytes, above the limit of 4,293,918,719.
    const bool mayPassLimit = estimatedBytes < 0 || estimatedBytes > kPlainContainerLimit;
    if (container->format == SF_FORMAT_WAV && mayPassLimit) {
        encoding.format = SF_FORMAT_RF64 | subtype;
        encoding.largeFile = true;
    } else if ((container->format == SF_FORMAT_AIFF || container->format == SF_FORMAT_AU) && estimatedBytes >= 0 &&
               mayPassLimit) {
        error = "the output would pass the 4 GiB that " + std::string(container->extension) +
                " can hold; write .wav (RF64 when large), .rf64 or .w64";
        return false;
    }
    return true;
}

// FLAC carries a PCM subtype, so it is counted at its uncompressed size; Vorbis, Opus and MP3 fall
// to 0.
int AudioOutput::bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

bool AudioOutput::create(OutputDestination& target, const OutputEncoding& chosen, int channelCount, int sampleRate,
                         std::string& error) {
    // Drops any unfinished earlier output, so one object can be used again.
    discard();
    // Only a pointer is kept, so the destination must outlive this output's commit() or discard().
    // It is set before the first step that can fail, so that discard() reaches it.
    destination = &target;
    encoding = chosen;
    channels = channelCount;
    const int descriptor = target.createTemporary(error);
    if (descriptor < 0) return false;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = encoding.format;
    // SF_FALSE leaves the descriptor open after sf_close(), so it stays with the destination.
    file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        error = "cannot write " + target.path() + ": " + sf_strerror(nullptr);
        discard();
        return false;
    }
    // No time stamp in the file: the same render gives the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Must be set before any audio is written. On closing, libsndfile then turns a small enough
    // RF64 file into plain WAV.
    if (encoding.largeFile) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    const int container = encoding.format & SF_FORMAT_TYPEMASK;
    // 0 means no limit, as for RF64, W64 and the compressed formats.
    byteLimit = (container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF || container == SF_FORMAT_AU)
                    ? kPlainContainerLimit
                    : 0;
    const int subtype = encoding.format & SF_FORMAT_SUBMASK;
    // A nonzero width sends write() through writeQuantized(); 0 hands floats to libsndfile.
    integerBits = subtype == SF_FORMAT_PCM_16 ? 16 : subtype == SF_FORMAT_PCM_24 ? 24 : 0;
    dataBytes = 0;
    // Starting each output from the same seed makes repeated renders dither identically. The state
    // must not be zero, since the generator would then stay at zero.
    ditherState = 0x9E3779B97F4A7C15ull;
    return true;
}

// Needs a successful create() first. The result of sf_set_string() is not examined, so a tag the
// container cannot hold does not fail the render.
void AudioOutput::setTags(const std::vector<std::pair<int, std::string>>& tags) {
    for (const auto& [id, text] : tags) sf_set_string(file, id, text.c_str());
}

bool AudioOutput::write(const float* interleaved, sf_count_t frames, std::string& error) {
    const std::int64_t bytes = std::int64_t(frames) * channels * bytesPerSample(encoding.format);
    // Checked before anything is written, so a refused block leaves both file and count as they
    // were. A block of 512 stereo 24-bit frames adds 512 * 2 * 3 = 3072 bytes.
    if (byteLimit && dataBytes + bytes > byteLimit) {
        error = "cannot write " + destination->path() +
                ": it would pass the 4 GiB its container can hold; write .wav (RF64 when large), .rf64 or .w64";
        return false;
    }
    dataBytes += bytes;
    if (integerBits) return writeQuantized(interleaved, frames, error);
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    const float* data = interleaved;
    if (!isFloatSubtype(encoding.format)) {
        // Encoders take finite samples only.
        finite.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) finite[i] = std::isfinite(interleaved[i]) ? interleaved[i] : 0.0f;
        data = finite.data();
    }
    if (sf_writef_float(file, data, frames) != frames) {
        error = "cannot write " + destination->path() + ": " + sf_strerror(file);
        return false;
    }
    return true;
}

bool AudioOutput::writeQuantized(const float* interleaved, sf_count_t frames, std::string& error) {
    // Full scale is 32768 for 16 bits and 8388608 for 24.
    const double scale = std::ldexp(1.0, integerBits - 1);
    const int shift = 32 - integerBits;
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    quantized.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double x = interleaved[i];
        // std::fmax ignores a NaN operand, so without this test a NaN would come out as negative
        // full scale.
        if (!std::isfinite(x)) {
            quantized[i] = 0;
            continue;
        }
        double level = x * scale;
        if (encoding.dither) {
            // Triangular noise of one step each side, from two uniform draws.
            auto uniform = [this] {
                // The state carries over from sample to sample and block to block. The top 53 bits
                // scaled by 2^-53 give a value from 0 up to but not including 1.
                ditherState ^= ditherState >> 12;
                ditherState ^= ditherState << 25;
                ditherState ^= ditherState >> 27;
                return double((ditherState * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
            };
            level += uniform() - uniform();
        }
        // The positive side ends one step short: at 16 bits without dither, 1.0 gives 32768 and is
        // held to 32767, while -1.0 gives -32768. Clamping comes before the cast, which is
        // undefined for values outside int.
        const double step = std::fmin(std::fmax(std::nearbyint(level), -scale), scale - 1.0);
        // sf_writef_int() takes samples scaled to 32 bits, so the level moves to the top bits: 0.5
        // at 16 bits is 16384, stored as 16384 * 65536 = 1073741824. Multiplying avoids
        // left-shifting a negative number.
        quantized[i] = static_cast<int>(step) * (1 << shift);
    }
    if (sf_writef_int(file, quantized.data(), frames) != frames) {
        error = "cannot write " + destination->path() + ": " + sf_strerror(file);
        return false;
    }
    return true;
}

bool AudioOutput::commit(std::string& error) {
    if (!file || !destination) {
        error = "no output was written";
        return false;
    }
    // Closing finishes the header and can itself fail, so its result is checked before the
    // destination is committed. Clearing file keeps discard() from closing it twice.
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0) {
        error = "cannot write " + destination->path() + ": " + sf_error_number(closed);
        discard();
        return false;
    }
    const bool committed = destination->commit(error);
    // Let go whether or not the commit succeeded, so a later discard() does not touch it.
    destination = nullptr;
    return committed;
}

// The file is closed before its destination is discarded. Both pointers end up null, so a second
// call, or one after commit(), does nothing.
void AudioOutput::discard() {
    if (file) sf_close(file);
    file = nullptr;
    if (destination) destination->discard();
    destination = nullptr;
}

std::string AudioOutput::containerName() const {
    switch (encoding.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_RF64:
            // An output opened as RF64 only for its possible size ends as WAV when it stayed
            // small; one asked for as .rf64 has largeFile false and keeps its name.
            return encoding.largeFile && dataBytes <= kPlainContainerLimit ? "WAV" : "RF64";
        case SF_FORMAT_WAV:
            return "WAV";
        case SF_FORMAT_W64:
            return "W64";
        case SF_FORMAT_AIFF:
            return isFloatSubtype(encoding.format) ? "AIFF-C" : "AIFF";
        case SF_FORMAT_AU:
            return "AU";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return (encoding.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Ogg Opus" : "Ogg Vorbis";
        case SF_FORMAT_MPEG:
            return "MP3";
        default:
            return "audio";
    }
}
