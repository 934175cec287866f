#include "pending_files.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

constexpr int kSlots = 256;
constexpr int kPathBytes = 4096;

// A slot's path is written before the slot is marked used and is never
// changed while used, so the handler sees either nothing or a whole path.
char paths[kSlots][kPathBytes];
std::atomic<bool> used[kSlots];     // seen by the handler
std::atomic<bool> claimed[kSlots];  // owned by a PendingFile

void removeAll() {
    for (int i = 0; i < kSlots; ++i)
        if (used[i].load(std::memory_order_acquire)) unlink(paths[i]);
}

void onTerminatingSignal(int signal) {
    removeAll();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

bool PendingFile::hold(const std::string& path) {
    release();
    if (path.size() >= kPathBytes) return false;
    for (int i = 0; i < kSlots; ++i) {
        if (claimed[i].exchange(true)) continue;
        std::memcpy(paths[i], path.c_str(), path.size() + 1);
        used[i].store(true, std::memory_order_release);
        slot = i;
        return true;
    }
    return false;
}

void PendingFile::release() {
    if (slot < 0) return;
    used[slot].store(false, std::memory_order_release);
    claimed[slot].store(false);
    slot = -1;
}

void removePendingFilesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
