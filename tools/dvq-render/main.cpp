// dvq-render: runs audio files through a VST 2.4 module, the built
// Gmk-5804-DVQ by default, as a host would.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render_job.h"

namespace {

const char kUsage[] =
    "usage: dvq-render IN OUT [options]\n"
    "       dvq-render [--demo] [--output-dir DIR] [options]\n"
    "       dvq-render --list [--plugin PATH]\n"
    "\n"
    "Runs IN (WAV, AIFF, FLAC, OGG, ...) through the plug-in and writes OUT in\n"
    "the format its extension names. Without IN, renders a built-in demo to\n"
    "DIR/demo-in.wav, DIR/demo-out.wav and DIR/demo-plot.png.\n"
    "\n"
    "  -p, --program N|NAME   factory program by number or name\n"
    "  -s, --set NAME=VALUE   parameter by name or index; VALUE from 0 to 1, or a\n"
    "                         reading such as on, off, comp, limit, auto, force,\n"
    "                         stereo, left, right (repeatable)\n"
    "  -b, --block N          frames per block (default 512)\n"
    "  -f, --format F         float, pcm16 or pcm24 (default: float, pcm24 for FLAC)\n"
    "      --plugin PATH      render through another VST 2.4 module\n"
    "      --plot FILE.png    draw input level, output level and gain reduction\n"
    "      --list             print the module's programs and parameters\n"
    "      --demo             render the built-in demo\n"
    "  -o, --output-dir DIR   where the demo's files go (default .)\n"
    "  -q, --quiet            no progress bar\n"
    "  -h, --help             this text\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "dvq-render: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    bool demo = false;
    enum { kPlugin = 1000, kPlot, kList, kDemo };
    const option longOptions[] = {
        {"program", required_argument, nullptr, 'p'}, {"set", required_argument, nullptr, 's'},
        {"block", required_argument, nullptr, 'b'},   {"format", required_argument, nullptr, 'f'},
        {"plugin", required_argument, nullptr, kPlugin}, {"plot", required_argument, nullptr, kPlot},
        {"list", no_argument, nullptr, kList},        {"demo", no_argument, nullptr, kDemo},
        {"output-dir", required_argument, nullptr, 'o'}, {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},          {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":p:s:b:f:o:qh", longOptions, nullptr)) != -1;) {
        switch (c) {
            case 'p':
                options.program = optarg;
                break;
            case 's': {
                const std::string setting = optarg;
                const std::size_t equals = setting.find('=');
                if (equals == std::string::npos || equals == 0)
                    return usageError("--set takes NAME=VALUE, not '" + setting + "'");
                options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
                break;
            }
            case 'b': {
                char* end = nullptr;
                const long frames = std::strtol(optarg, &end, 10);
                if (*optarg == 0 || *end != 0 || frames < 1 || frames > 65536)
                    return usageError("--block takes 1 to 65536 frames, not '" + std::string(optarg) + "'");
                options.blockSize = static_cast<int>(frames);
                break;
            }
            case 'f':
                options.format = optarg;
                break;
            case 'o':
                options.outputDir = optarg;
                break;
            case 'q':
                options.quiet = true;
                break;
            case kPlugin:
                options.plugin = optarg;
                break;
            case kPlot:
                options.plot = optarg;
                break;
            case kList:
                options.list = true;
                break;
            case kDemo:
                demo = true;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case ':':
                return usageError(std::string(argv[optind - 1]) + " needs a value");
            default:
                return usageError("unknown option " + std::string(argv[optind - 1]));
        }
    }
    const int positional = argc - optind;
    if (options.list) return listModule(options);
    if (demo && positional > 0) return usageError("--demo takes no input or output files");
    if (positional == 1) return usageError("give both IN and OUT");
    if (positional > 2) return usageError("too many arguments");
    if (positional == 2) {
        options.input = argv[optind];
        options.output = argv[optind + 1];
    }
    removeOutputOnInterrupt();
    return runRender(options);
}
