#include "audio_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The temporary path of the output being written, for the signal handler.
char pendingTemporary[4096] = {};

std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// What a newly created file would get: 0666 less the process's umask.
mode_t ordinaryFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AudioInput::~AudioInput() {
    if (file) sf_close(file);
}

bool AudioInput::open(const std::string& path, std::string& error) {
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

sf_count_t AudioInput::read(float* interleaved, sf_count_t frames) { return sf_readf_float(file, interleaved, frames); }

AudioOutput::~AudioOutput() { discard(); }

bool AudioOutput::formatFor(const std::string& path, const std::string& choice, int& format, std::string& error) {
    const std::string extension = lowerExtension(path);
    int container = 0, defaultSubtype = SF_FORMAT_FLOAT;
    bool pcmOnly = false;
    if (extension == ".wav") {
        container = SF_FORMAT_WAV;
    } else if (extension == ".aif" || extension == ".aiff") {
        container = SF_FORMAT_AIFF;
    } else if (extension == ".flac") {
        container = SF_FORMAT_FLAC;
        defaultSubtype = SF_FORMAT_PCM_24;
        pcmOnly = true;
    } else if (extension == ".ogg") {
        container = SF_FORMAT_OGG;
        defaultSubtype = SF_FORMAT_VORBIS;
    } else {
        error = "cannot tell the output format from '" + path + "': use .wav, .aiff, .flac or .ogg";
        return false;
    }
    int subtype = defaultSubtype;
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
    if (container == SF_FORMAT_OGG && !choice.empty()) {
        error = "--format does not apply to .ogg output";
        return false;
    }
    if (pcmOnly && subtype == SF_FORMAT_FLOAT) {
        error = ".flac output takes --format pcm16 or pcm24";
        return false;
    }
    format = container | subtype;
    return true;
}

bool AudioOutput::create(const std::string& path, int format, int channels, int sampleRate, std::string& error) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot write into " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    fchmod(descriptor, ordinaryFileMode());  // mkstemp makes it private
    temporary = pattern;
    destination = path;
    std::snprintf(pendingTemporary, sizeof(pendingTemporary), "%s", temporary.c_str());

    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        close(descriptor);
        discard();
        return false;
    }
    // Floats beyond full scale are kept in float files and clipped, not
    // wrapped, in integer ones.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool AudioOutput::write(const float* interleaved, sf_count_t frames, std::string& error) {
    if (sf_writef_float(file, interleaved, frames) != frames) {
        error = "cannot write " + destination + ": " + sf_strerror(file);
        return false;
    }
    return true;
}

bool AudioOutput::commit(std::string& error) {
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0 || std::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = "cannot write " + destination + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary.clear();
    pendingTemporary[0] = 0;
    return true;
}

void AudioOutput::discard() {
    if (file) sf_close(file);
    file = nullptr;
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
    pendingTemporary[0] = 0;
}

void AudioOutput::discardPendingOnSignal() {
    if (pendingTemporary[0]) unlink(pendingTemporary);
}
