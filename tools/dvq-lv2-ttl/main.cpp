// dvq-lv2-ttl: writes the LV2 bundle's Turtle files into a folder, at build time.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "lv2_description.h"

namespace {

// Returns the exit status, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-lv2-ttl: %s\n", message.c_str());
    return 2;
}

// Closing before the test flushes the buffer, so a full disk counts as a failure too. Binary mode
// keeps line ends as written on every platform.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) return fail("usage: dvq-lv2-ttl BUNDLE_DIR");
        const std::string dir = argv[1];
        // All four texts are built before the first file is opened, so an exception while building
        // leaves the folder untouched.
        const std::pair<const char*, std::string> files[] = {{"manifest.ttl", dvq::lv2ManifestTtl()},
                                                             {"Gmk-5804-DVQ.ttl", dvq::lv2PluginTtl()},
                                                             {"Gmk-5804-DVQ_ui.ttl", dvq::lv2UiTtl()},
                                                             {"presets.ttl", dvq::lv2PresetsTtl()}};
        // Stops at the first failure; files already written stay.
        for (const auto& [name, text] : files)
            if (!writeFile(dir + "/" + name, text)) return fail("cannot write " + dir + "/" + name);
        return 0;
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unexpected error");
    }
}
