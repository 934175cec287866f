// Temporary files being written, removed when the process is interrupted or
// crashes so that no partial output is left behind. Every render thread
// registers its files here; the signal handler only reads fixed slots.
#pragma once

#include <string>

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { release(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Remembers path for removal on a signal; false if every slot is taken.
    bool hold(const std::string& path);
    // Forgets the path (after it was renamed or removed).
    void release();

private:
    int slot = -1;
};

// Installs the handlers: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
// pending files and end the process as the signal would; SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT remove them too before the crash goes on.
// SIGXFSZ and SIGPIPE are ignored, so that a write past the file-size limit
// or into a closed pipe fails with an error the render reports.
void removePendingFilesOnSignals();
