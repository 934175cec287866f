/*
 * Finds the plug-in module when none is named, and keeps a named one out of the loader's own
 * search. The default lookup lists candidate paths in order of preference, beginning near the
 * running program's folder, and returns the first that is a regular file. Nothing is loaded here,
 * so the path returned may still name no file.
 */
#include "module_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

const char* const kModuleFileName = "Gmk-5804-DVQ.dll";
#else
const char* const kModuleFileName = "Gmk-5804-DVQ.so";
#endif

namespace {

namespace fs = std::filesystem;

fs::path executableFolder() {
#if defined(_WIN32)
    wchar_t self[32768];
    // A length equal to the buffer's size means the path was cut short, so it counts as failure
    // just like 0.
    const DWORD length = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    if (length == 0 || length == sizeof self / sizeof self[0]) return fs::path();
    return fs::path(std::wstring(self, length)).parent_path();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
#endif
}

}  // namespace

std::string defaultModulePath() {
    std::vector<fs::path> candidates;
    const fs::path bin = executableFolder();
    if (!bin.empty()) {
        candidates.push_back(bin / ".." / "lib" / "vst" / kModuleFileName);
        candidates.push_back(bin / ".." / ".." / "source" / kModuleFileName);
    }
    if (const char* home = std::getenv("HOME"); home && *home) candidates.push_back(fs::path(home) / ".vst" / kModuleFileName);
    // Added unconditionally, so front() below is valid even without a program folder or HOME.
    candidates.push_back(fs::path("/usr/local/lib/vst") / kModuleFileName);
    candidates.push_back(fs::path("/usr/lib/vst") / kModuleFileName);
    for (const fs::path& candidate : candidates) {
        // With an error code passed in, an unreadable folder counts as a miss instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    }
    return candidates.front().lexically_normal().string();
}

std::string modulePathArgument(const std::string& argument) {
#if defined(_WIN32)
    const char* const separators = "/\\";
#else
    const char* const separators = "/";
#endif
    // An empty name would make the loader hand back the program itself.
    if (argument.find_first_of(separators) != std::string::npos) return argument;
    return "./" + argument;
}
