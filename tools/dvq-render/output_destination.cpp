/*
 * Replaces an output file in one step: the data goes to a temporary file beside the target, which
 * is renamed over it only when complete, so a failed render leaves the old file as it was.
 * prepare() comes first, as it resolves the path the other methods use; createTemporary() then
 * returns the descriptor to write to, and commit() or discard() ends the attempt. Standard output
 * takes the same route through a nameless temporary file, which is copied out at commit, so
 * nothing is sent before the render is finished.
 */
#include "output_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string reason(int code) { return std::strerror(code); }

// What a newly created file would get: 0666 less the process's umask.
mode_t ordinaryFileMode() {
    // The mask can be read only by setting it, so the second call puts the old one back. A mask of
    // 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Follows symbolic links in the last component, as open() would, so that a
// link to a file elsewhere has that file replaced. A dangling link names
// the file it would create.
std::string followLinks(const std::string& path, std::string& error) {
    fs::path current(path);
    // The limit ends a loop of links that point to each other, which is reported as ELOOP. An
    // empty result tells prepare() of the failure.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code code;
        if (!fs::is_symlink(fs::symlink_status(current, code))) return current.string();
        const fs::path next = fs::read_symlink(current, code);
        if (code) {
            error = "cannot read the link " + path + ": " + code.message();
            return {};
        }
        // A relative link counts from the folder that holds it, not from the working directory:
        // "out/a.wav" linking to "../b.wav" leads to "out/../b.wav".
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = "cannot write " + path + ": " + reason(ELOOP);
    return {};
}

bool copyToStandardOutput(int from, std::string& error) {
    // The descriptor is wherever the writing left it, so reading has to start again from the
    // beginning.
    if (lseek(from, 0, SEEK_SET) < 0) {
        error = "cannot rewind the temporary output: " + reason(errno);
        return false;
    }
    char buffer[1 << 16];
    for (ssize_t got; (got = read(from, buffer, sizeof(buffer))) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read the temporary output: " + reason(errno);
            return false;
        }
        // write() may take less than it is offered, as a pipe often does, so the rest is sent from
        // where it stopped. A result of 0 counts as a failure, or the loop could spin without
        // getting anywhere.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = "cannot write to standard output: " + reason(errno);
                return false;
            }
            done += put;
        }
    }
    return true;
}

}  // namespace

std::string temporaryPattern(const std::string& target, long nameMax) {
    const fs::path path(target);
    std::string name = path.filename().string();
    // Room for the name after the 8 characters added around it: a limit of 255 leaves 247.
    const std::size_t room = nameMax > 16 ? static_cast<std::size_t>(nameMax) - 8 : 8;  // "." + ".XXXXXX"
    if (name.size() > room) {
        // In UTF-8, bytes of the form 10xxxxxx continue a character. If a two-byte character lies
        // at 246 and 247, the cut at 247 would split it, so keep steps back to 246 and the whole
        // character is dropped.
        std::size_t keep = room;  // cut on a character boundary
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return (path.parent_path() / ("." + name + ".XXXXXX")).string();
}

bool OutputDestination::prepare(const std::string& path, bool noClobber, std::string& error) {
    named = path;
    toStandardOutput = path == "-";
    if (toStandardOutput) {
        if (isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal; redirect it to a file or a pipe";
            return false;
        }
        return true;
    }
    real = followLinks(path, error);
    if (real.empty()) return false;
    const fs::path target(real);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // pathconf() gives -1 when there is no limit or the folder cannot be examined, and the check
    // is then skipped. A name that is too long has to be caught here: the temporary name is
    // shortened to fit, so the trouble would otherwise show only at the rename, after the render.
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && static_cast<long>(target.filename().string().size()) > nameMax) {
        error = "cannot write " + path + ": its file name is longer than the " + std::to_string(nameMax) +
                " characters the file system takes";
        return false;
    }
    struct stat existing {};
    if (stat(real.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        if (noClobber) {
            error = path + " exists; not overwritten (--no-clobber)";
            return false;
        }
        // rename() asks for write permission on the folder, not on the file it replaces, so a
        // read-only file would be replaced without this test.
        if (access(real.c_str(), W_OK) != 0) {
            error = "cannot write " + path + ": " + reason(errno);
            return false;
        }
        // Renaming over a device or a pipe would put a regular file in its place instead of
        // writing to it.
        if (!S_ISREG(existing.st_mode)) {
            error = "cannot write " + path + ": it is not a regular file";
            return false;
        }
    } else if (errno != ENOENT) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    return true;
}

int OutputDestination::createTemporary(std::string& error) {
    // Drops what an earlier call left open, so that a second attempt does not leave a temporary
    // file behind.
    discard();
    if (toStandardOutput) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dvq-render.XXXXXX";
        // mkstemp() replaces the X's in the string itself, so pattern holds the real name
        // afterwards.
        descriptor = mkstemp(pattern.data());
        if (descriptor < 0) {
            error = "cannot create a temporary file in " + pattern.substr(0, pattern.rfind('/')) + ": " + reason(errno);
            return -1;
        }
        unlink(pattern.c_str());  // nameless: nothing to clean up
        return descriptor;
    }
    const fs::path target(real);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string pattern = temporaryPattern(real, nameMax > 0 ? nameMax : 255);
    descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot write into " + folder.string() + ": " + reason(errno);
        return -1;
    }
    temporary = pattern;
    // Registered as soon as the file has a name, and released once it is renamed or deleted.
    pending.hold(temporary);
    struct stat existing {};
    if (stat(real.c_str(), &existing) == 0) {
        // Keep the replaced file's group (where we may) and mode.
        if (fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0) {
            // Not a member of the file's group: the file takes the folder's.
        }
        // Follows the change of group, because fchown() may clear the set-user-ID and set-group-ID
        // bits.
        fchmod(descriptor, existing.st_mode & 07777);
    } else {
        fchmod(descriptor, ordinaryFileMode());  // mkstemp makes it private
    }
    return descriptor;
}

bool OutputDestination::commit(std::string& error) {
    // Also the case after a commit or discard, both of which leave descriptor at -1.
    if (descriptor < 0) {
        error = "no output was written";
        return false;
    }
    if (toStandardOutput) {
        const bool copied = copyToStandardOutput(descriptor, error);
        discard();
        return copied;
    }
    // Some files (on a few file systems) cannot be synced; that is no failure.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
    if (!synced || close(descriptor) != 0) {
        descriptor = -1;
        error = "cannot write " + named + ": " + reason(errno);
        discard();
        return false;
    }
    descriptor = -1;
    // Both names are in the same folder, hence on one file system, where rename() swaps the file
    // in atomically.
    if (std::rename(temporary.c_str(), real.c_str()) != 0) {
        error = "cannot write " + named + ": " + reason(errno);
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename; forgetting it keeps a later discard()
    // from deleting whatever might have taken that name.
    temporary.clear();
    pending.release();
    return true;
}

// May be called at any time and more than once: the descriptor and the name are reset after use,
// and each is skipped when not set. A temporary file for standard output has no name here, so
// closing it is enough to free it.
void OutputDestination::discard() {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
    pending.release();
}
