// Where an output file goes, and how it replaces what is there. The output
// is written to a temporary file beside its destination and renamed over it
// only when complete, so that a failed or interrupted render never leaves a
// partial file and never destroys the previous one. "-" is standard output:
// the file is written to an unnamed temporary and copied out when complete.
#pragma once

#include <string>

#include "pending_files.h"

class OutputDestination {
public:
    ~OutputDestination() { discard(); }

    // Checks the path before any work is done. Symbolic links are written
    // through, not replaced. Refused: a folder, a name longer than the file
    // system takes, an existing file the user may not write (or any
    // existing file with noClobber), a folder the user may not write into.
    bool prepare(const std::string& path, bool noClobber, std::string& error);
    bool isStandardOutput() const { return toStandardOutput; }
    const std::string& path() const { return named; }     // as given
    const std::string& target() const { return real; }    // the file replaced

    // A new, empty temporary file; its descriptor, or -1 with error set.
    int createTemporary(std::string& error);
    // Renames the temporary over the target (or copies it to standard
    // output), keeping an existing target's mode and group.
    bool commit(std::string& error);
    // Removes the temporary, leaving the target as it was.
    void discard();

private:
    std::string named, real, temporary;
    bool toStandardOutput = false;
    int descriptor = -1;
    PendingFile pending;
};

// The name of a temporary file for target within NAME_MAX: ".NAME.XXXXXX"
// with NAME shortened when needed (a mkstemp pattern).
std::string temporaryPattern(const std::string& target, long nameMax);
