// One run of dvq-render: what to read, how to set the module, what to write.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RenderOptions {
    std::string input;       // empty: render the built-in demo
    std::string output;
    std::string outputDir = ".";  // where the demo's files go
    std::string program;     // number or name; empty keeps the module's own
    std::vector<std::pair<std::string, std::string>> settings;  // parameter name or index, value
    int blockSize = 512;
    std::string plugin;      // module path; empty for the built plug-in
    std::string format;      // "", "float", "pcm16", "pcm24"
    std::string plot;        // PNG path, or empty
    bool list = false;
    bool quiet = false;
};

// The exit status: 0 when rendered, 2 after a one-line message on stderr.
int runRender(RenderOptions options);
// Prints the module's programs and parameters as it names them.
int listModule(const RenderOptions& options);

// Installs handlers that remove a half-written output on SIGINT and SIGTERM.
void removeOutputOnInterrupt();
