// The progress line on a terminal: how much is rendered, elapsed time, speed
// and, when the length is known, a bar and the time left. Shared by every
// render thread; silent when stderr is not a terminal or when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class Progress {
public:
    Progress(bool wanted, int jobs);
    ~Progress() { clear(); }

    // A job's frames done so far, of total (-1 when its length is unknown).
    void update(int job, std::int64_t frames, std::int64_t total, int sampleRate);
    void finishJob(int job);
    // Removes the line, before anything else is printed.
    void clear();
    // Runs print with the line removed, so the two never mix on a terminal.
    template <typename Print>
    void printAbove(Print print) {
        std::lock_guard<std::mutex> lock(mutex);
        wipe();
        print();
    }

    // "1:02:03" past an hour, "2:03" past a minute, "3.4 s" under.
    static std::string clockText(double seconds);

private:
    struct Job {
        std::int64_t frames = 0, total = 0;
        int rate = 0;
        bool done = false;
    };
    void draw();
    void wipe();

    bool shown;
    std::mutex mutex;
    std::vector<Job> jobs;
    std::chrono::steady_clock::time_point started, lastDrawn;
    bool drawn = false;
};
