#include "progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

Progress::Progress(bool wanted, int jobCount)
    : shown(wanted && isatty(STDERR_FILENO)), jobs(static_cast<std::size_t>(jobCount)),
      started(std::chrono::steady_clock::now()), lastDrawn(started) {}

std::string Progress::clockText(double seconds) {
    char text[32];
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (seconds < 60.0) {
        std::snprintf(text, sizeof(text), "%.1f s", seconds);
        return text;
    }
    const long whole = static_cast<long>(seconds);
    if (whole < 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void Progress::update(int job, std::int64_t frames, std::int64_t total, int sampleRate) {
    if (!shown) return;
    std::lock_guard<std::mutex> lock(mutex);
    Job& entry = jobs[static_cast<std::size_t>(job)];
    entry.frames = frames;
    entry.total = total;
    entry.rate = sampleRate;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn < std::chrono::milliseconds(100)) return;
    lastDrawn = now;
    draw();
}

void Progress::finishJob(int job) {
    if (!shown) return;
    std::lock_guard<std::mutex> lock(mutex);
    jobs[static_cast<std::size_t>(job)].done = true;
}

void Progress::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    wipe();
}

void Progress::wipe() {
    if (!drawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
}

void Progress::draw() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double renderedSeconds = 0.0, totalSeconds = 0.0;
    bool lengthKnown = true;
    int finished = 0;
    for (const Job& job : jobs) {
        if (job.done) ++finished;
        if (job.rate <= 0) {
            lengthKnown = lengthKnown && job.done;
            continue;
        }
        renderedSeconds += double(job.frames) / job.rate;
        if (job.total < 0)
            lengthKnown = false;
        else
            totalSeconds += double(job.total) / job.rate;
    }
    const double speed = elapsed > 0.0 ? renderedSeconds / elapsed : 0.0;
    std::string line;
    if (jobs.size() > 1) line += std::to_string(finished) + "/" + std::to_string(jobs.size()) + " files  ";
    if (lengthKnown && totalSeconds > 0.0) {
        const double fraction = std::fmin(renderedSeconds / totalSeconds, 1.0);
        const int filled = static_cast<int>(fraction * 30.0);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(30 - filled, ' ') + "] ";
        char percent[16];
        std::snprintf(percent, sizeof(percent), "%3d%%  ", static_cast<int>(fraction * 100.0));
        line += percent;
    }
    line += clockText(renderedSeconds) + " rendered in " + clockText(elapsed);
    char rate[32];
    std::snprintf(rate, sizeof(rate), ", %.1fx", speed);
    line += rate;
    if (lengthKnown && speed > 0.0 && totalSeconds > renderedSeconds)
        line += ", " + clockText((totalSeconds - renderedSeconds) / speed) + " left";
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn = true;
}
