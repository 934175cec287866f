// dvq-snapshot: draws the editor panel in memory, as it would show for the
// given values and meter readings at one of its sizes, and writes it as a
// PNG or PPM picture.
#include <cairo.h>
#include <getopt.h>

#include <cctype>
#include <cmath>
#include <exception>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "plugin/parameters.h"

namespace {

// The panel size, the scales and the limits are repeated as plain text here and in the messages of
// run(), so a change to the checks has to be carried over by hand.
const char kUsage[] =
    "usage: dvq-snapshot [options] OUT.png|OUT.ppm\n"
    "  -p, --program N|NAME   factory program by number or name\n"
    "  -s, --set NAME=VALUE   parameter by name or index (repeatable); VALUE from 0 to 1,\n"
    "                         a percentage where the panel shows one (Reduction=60%),\n"
    "                         or a word the plug-in shows (Boost=on, Comp/Limit=limit)\n"
    "      --min-gain G       smallest gain the engine reports (1 = no reduction)\n"
    "      --peak P           largest output level the engine reports\n"
    "      --clip             the output clipped\n"
    "      --splash           show the splash screen\n"
    "      --menu X,Y         show the size menu that a right-click on the panel's\n"
    "                         background opens, at X,Y of the 100 % panel\n"
    "      --ui-scale S       the panel as a host at scale S shows it: 1, 1.5, 2 or 3\n"
    "                         (or 100%, 150%, 200%, 300%); 226 x 300 pixels times S\n"
    "      --ticks N          timer ticks to run (default 1)\n"
    "      --enlarge N        enlarge the picture's pixels N times, 1 to 8 (default 1)\n"
    "      --scale N          the old spelling of --enlarge\n"
    "  -h, --help             print this text\n"
    "      --version          print the version\n";

// The version is the one question answered with something: a VST 2 plug-in commonly refuses to
// start under a host that reports 0.
VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Returns the exit status for an error, so that callers can write "return fail(...)" and have it
// reach main().
int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-snapshot: %s\n", message.c_str());
    return 2;
}

// Makes names comparable: "  Comp/Limit " becomes "comp/limit". Spaces inside the text stay, and a
// blank text becomes empty. The casts to unsigned char are needed because isspace() and tolower()
// are undefined for negative values, which bytes beyond ASCII can be.
std::string normalized(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text.erase(0, start);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An index, or the position of the name in the effect's own list.
int findByName(const std::string& text, int count, const std::function<std::string(int)>& nameOf) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // A text that is a number to its end is an index counted from 0, and one out of range is
    // refused without being tried as a name. "3" means entry 3, while "3 to 1" stops at the space
    // and is looked up by name. An empty text would also leave *end at 0, hence the first test.
    if (!text.empty() && *end == 0) return number >= 0 && number < count ? static_cast<int>(number) : -1;
    // Both sides are normalized, so padding and case do not matter; of two equal names the first
    // is taken.
    for (int i = 0; i < count; ++i)
        if (normalized(nameOf(i)) == normalized(text)) return i;
    return -1;
}

// True when the number fills the whole text; "0.5x" and an empty text are refused. strtof() also
// reads "nan" and "inf", so a caller that needs a range has to test it. value is overwritten even
// on failure.
bool parseFloat(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return *text != 0 && *end == 0;
}

// A host's factor for --ui-scale: one of the panel's sizes, as a factor (1.5)
// or a percentage (150%, or 150 without the sign).
bool parseUiScale(const std::string& text, double& factor) {
    std::string number = normalized(text);
    const bool percent = !number.empty() && number.back() == '%';
    // Normalized again to drop a space before the sign, so "150 %" reads like "150%".
    if (percent) number = normalized(number.substr(0, number.size() - 1));
    float value = 0.0f;
    if (!parseFloat(number.c_str(), value)) return false;
    for (int scale = dvq::kScale100; scale < dvq::kPanelScaleCount; ++scale) {
        const int p = dvq::kScalePercent[scale];
        // Comparing floats for equality works here because the text "1.5" and 150 / 100.0f both
        // give exactly 1.5. With the sign only the percentage form counts: "150%" matches 150, but
        // "1.5%" matches nothing.
        if (value == static_cast<float>(p) || (!percent && value == static_cast<float>(p) / 100.0f)) {
            factor = p / 100.0;
            return true;
        }
    }
    return false;
}

// X,Y of the 100 % panel, inside it.
bool parsePoint(const std::string& text, int& x, int& y) {
    char* end = nullptr;
    const long px = std::strtol(text.c_str(), &end, 10);
    // When strtol() finds no digits it leaves end at the start, which is how ",5" is told from
    // "0,5".
    if (end == text.c_str() || *end != ',') return false;
    const char* second = end + 1;
    const long py = std::strtol(second, &end, 10);
    if (end == second || *end != 0) return false;
    // Tested while still long, so that a huge number cannot wrap into the panel when narrowed to
    // int. x and y are written only once both numbers have passed.
    if (px < 0 || px >= dvq::kPanelWidth || py < 0 || py >= dvq::kPanelHeight) return false;
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    return true;
}

// The text opcodes are given no buffer length, so the buffer is far larger than the short strings
// VST 2 lays down for them. strnlen() keeps the read inside it even if the effect writes no
// terminator.
std::string dispatchedText(AEffect* record, VstInt32 opcode, int index) {
    char buffer[256] = {};
    record->dispatcher(record, opcode, index, 0, buffer, 0.0f);
    return std::string(buffer, strnlen(buffer, sizeof(buffer) - 1));
}

// The normalized value a --set VALUE stands for: a number from 0 to 1; a
// percentage, where the plug-in labels the parameter "%"; or a word the
// plug-in displays for it.
bool settingValue(AEffect* record, int index, const std::string& text, float& value, std::string& error) {
    // Used in the error messages only, where padding would show.
    std::string name = dispatchedText(record, effGetParamName, index);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // The plug-in's own label decides whether a percentage is accepted, so this follows the panel
    // without a list of parameters here.
    const bool percent = normalized(dispatchedText(record, effGetParamLabel, index)) == "%";
    const std::string range = percent ? "0 to 1 or 0% to 100%" : "0 to 1";
    const std::string trimmed = normalized(text);
    // "60%" and "60 %" both become 60 and then 0.6. A percent sign on a parameter shown in another
    // unit is an error instead of being tried as a word.
    if (!trimmed.empty() && trimmed.back() == '%') {
        const std::string number = normalized(trimmed.substr(0, trimmed.size() - 1));
        if (!percent) {
            error = name + " is not shown as a percentage; give " + range;
            return false;
        }
        // Written as a negated range because each comparison with NaN is false, which makes NaN
        // fail as well.
        if (!parseFloat(number.c_str(), value) || !(value >= 0.0f && value <= 100.0f)) {
            error = name + " takes " + range + ", not '" + text + "'";
            return false;
        }
        value /= 100.0f;
        return true;
    }
    // A plain number is on the 0 to 1 scale even where the panel shows percentages: "0.6" equals
    // "60%", and "60" is refused. Once it has parsed as a number it is not looked up as a word.
    if (parseFloat(trimmed.c_str(), value)) {
        if (value >= 0.0f && value <= 1.0f) return true;  // false for NaN as well
        error = name + " takes " + range + ", not '" + text + "'";
        return false;
    }
    // A word: one of the readings the parameter table gives the parameter.
    if (dvq::parseDisplayText(index, trimmed.c_str(), value) &&
        dvq::parameterInfo(index).kind != dvq::ParameterKind::Continuous)
        return true;
    // With the readings "off" and "on" the message ends "takes 0 to 1 or one of off, on, not
    // 'maybe'"; without readings the middle part is left out.
    std::string choices;
    const dvq::ParameterInfo& info = dvq::parameterInfo(index);
    for (int r = 0; r < info.readingCount; ++r) choices += (choices.empty() ? "" : ", ") + std::string(info.readings[r]);
    error = name + " takes " + range + (choices.empty() ? "" : " or one of " + choices) + ", not '" + text + "'";
    return false;
}

// A binary PPM holds the exact pixels, for comparing with other renderings.
bool writePpm(const dvq::HeadlessWindowSystem::Pixels& pixels, int scale, const std::string& path) {
    // Binary mode, so that no pixel byte equal to a newline is translated on systems that do so.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", pixels.width * scale, pixels.height * scale);
    for (int y = 0; y < pixels.height * scale; ++y)
        for (int x = 0; x < pixels.width * scale; ++x) {
            // The integer division repeats pixels: at scale 3 the columns 0 to 2 read source
            // column 0, and 3 to 5 read column 1. Rows work the same way.
            const std::uint8_t* p = pixels.at(x / scale, y / scale);
            // The source holds blue, green, red; PPM wants red first.
            const unsigned char rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, file);
        }
    // fclose() writes out what is still buffered, so a disk that fills up at that point is
    // reported as a failure.
    return std::fclose(file) == 0;
}

bool writePng(const dvq::HeadlessWindowSystem::Pixels& pixels, int scale, const std::string& path) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels.width * scale, pixels.height * scale);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so they are addressed by cairo's stride and not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height * scale; ++y)
        for (int x = 0; x < pixels.width * scale; ++x) {
            const std::uint8_t* p = pixels.at(x / scale, y / scale);  // blue, green, red
            // An RGB24 pixel is a 32-bit word in the machine's own byte order, so it is put
            // together as a number instead of byte by byte.
            const std::uint32_t rgb = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            std::memcpy(data + y * stride + x * 4, &rgb, 4);
        }
    // Cairo has to be told that the pixels were changed behind its back before it reads the
    // surface again.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// Reads all options before the effect is created, so a mistyped option ends the run early. Then
// the order is program, settings, editor, clicks, engine readings, ticks and picture. Returns the
// exit status.
int run(int argc, char** argv) {
    std::string program;
    // Kept in command-line order, so of two settings for one parameter the later wins.
    std::vector<std::pair<std::string, std::string>> settings;
    float minGain = 1.0f, peak = 0.0f;
    bool clip = false, splash = false, menu = false;
    int ticks = 1, enlarge = 1, menuX = 0, menuY = 0;
    double uiScale = 1.0;
    // Starts at 1000, beyond the character codes, so that options without a short form cannot
    // collide with 'p', 's' or 'h'.
    enum { kMinGain = 1000, kPeak, kClip, kSplash, kMenu, kUiScale, kTicks, kEnlarge, kScale, kVersion };
    const option longOptions[] = {
        {"program", required_argument, nullptr, 'p'},      {"set", required_argument, nullptr, 's'},
        {"min-gain", required_argument, nullptr, kMinGain}, {"peak", required_argument, nullptr, kPeak},
        {"clip", no_argument, nullptr, kClip},              {"splash", no_argument, nullptr, kSplash},
        {"menu", required_argument, nullptr, kMenu},        {"ui-scale", required_argument, nullptr, kUiScale},
        {"ticks", required_argument, nullptr, kTicks},      {"enlarge", required_argument, nullptr, kEnlarge},
        {"scale", required_argument, nullptr, kScale},      {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages. The leading colon in the option string gives a missing
    // argument its own return value; it ends in the default case just like an unknown option.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":p:s:h", longOptions, nullptr)) != -1;) {
        switch (c) {
            case 'p':
                program = optarg;
                break;
            case 's': {
                const std::string setting = optarg;
                const std::size_t equals = setting.find('=');
                // Cut at the first '=', so a value may contain another one. An empty value is
                // refused here, before settingValue() sees it.
                if (equals == std::string::npos || equals + 1 == setting.size())
                    return fail("--set takes NAME=VALUE, not '" + setting + "'");
                settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
                break;
            }
            case kMinGain:
                if (!parseFloat(optarg, minGain)) return fail("--min-gain takes a number");
                break;
            case kPeak:
                if (!parseFloat(optarg, peak)) return fail("--peak takes a number");
                break;
            case kClip:
                clip = true;
                break;
            case kSplash:
                splash = true;
                break;
            case kMenu:
                if (!parsePoint(optarg, menuX, menuY))
                    return fail("--menu takes X,Y on the 100 % panel (0 to 225, 0 to 299), not '" +
                                std::string(optarg) + "'");
                menu = true;
                break;
            case kUiScale:
                if (!parseUiScale(optarg, uiScale))
                    return fail("--ui-scale takes 1, 1.5, 2 or 3 (or 100%, 150%, 200%, 300%), not '" +
                                std::string(optarg) + "'");
                break;
            case kTicks:
                // atoi() gives 0 for a text without a leading number, which the test below then
                // refuses.
                ticks = std::atoi(optarg);
                if (ticks < 1) return fail("--ticks takes a whole number of 1 or more");
                break;
            case kEnlarge:
            case kScale:
                enlarge = std::atoi(optarg);
                if (enlarge < 1 || enlarge > 8)
                    return fail(std::string(c == kScale ? "--scale" : "--enlarge") + " takes 1 to 8");
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case kVersion:
                std::printf("dvq-snapshot %s\n", DVQ_VERSION);
                return 0;
            default:
                return fail("unknown or incomplete option (see --help)");
        }
    }
    if (argc - optind != 1) return fail("give one output file (see --help)");
    if (menu && splash) return fail("--menu and --splash cannot show at once: the splash screen covers the menu");
    const std::string output = argv[optind];

    // Declared before closing and therefore destroyed after it: the editor closes while its window
    // system still exists, and useWindowSystem(nullptr) withdraws the pointer before it would
    // dangle.
    dvq::HeadlessWindowSystem windows;
    dvq::useWindowSystem(&windows);
    // The cast gives access to the editor and engine objects, which the plain AEffect record does
    // not offer.
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(quietHost));
    AEffect* record = effect->getAeffect();
    // Closed however run() returns, the editor first, as a host does.
    struct Closing {
        AEffect* record;
        // Set only after open() has succeeded, so that an earlier return does not close an editor
        // that was never opened.
        bool editorOpen = false;
        ~Closing() {
            if (editorOpen) record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
            record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
            dvq::useWindowSystem(nullptr);
        }
    } closing{record};
    auto text = [&](VstInt32 opcode, int index) { return dispatchedText(record, opcode, index); };
    // Selected before the settings are applied, so that the --set values are laid over the
    // program's and are not replaced by them.
    if (!program.empty()) {
        const int p = findByName(program, record->numPrograms, [&](int i) { return text(effGetProgramNameIndexed, i); });
        if (p < 0) return fail("no program '" + program + "'");
        record->dispatcher(record, effSetProgram, 0, p, nullptr, 0.0f);
    }
    for (const auto& [name, valueText] : settings) {
        const int index = findByName(name, record->numParams, [&](int i) { return text(effGetParamName, i); });
        if (index < 0) return fail("no parameter '" + name + "'");
        float value = 0.0f;
        std::string error;
        if (!settingValue(record, index, valueText, value, error)) return fail(error);
        record->setParameter(record, index, value);
    }

    int parent = 0;  // stands for the host's window
    dvq::DynamicsEditor* editor = effect->editorPanel();
    // As a host tells it before the window opens, on a desktop of that density
    // for an adapter that lets the desktop decide.
    editor->setHostScale(uiScale);
    windows.desktopFactor = uiScale;
    if (!editor->open(&parent)) return fail("the editor did not open");
    closing.editorOpen = true;
    dvq::WindowHandle window = editor->windowHandle();
    // A click at a point of the 100 % panel, in the pixels of the size shown.
    auto click = [&](int x, int y, std::uint32_t down, std::uint32_t up) {
        // Asked of the editor and not worked out from uiScale, so the click fits the size actually
        // shown.
        const int scale = editor->shownScale();
        const std::intptr_t at = dvq::HeadlessWindowSystem::mousePosition(dvq::scaled(x, scale), dvq::scaled(y, scale));
        windows.send(window, down, 0, at);
        windows.send(window, up, 0, at);
    };
    if (splash) click(113, 267, dvq::kMessageLeftButtonDown, dvq::kMessageLeftButtonUp);  // the logo
    if (menu) {
        click(menuX, menuY, dvq::kMessageRightButtonDown, dvq::kMessageRightButtonUp);
        // parsePoint() checked only that the point is on the panel; what lies under it is known to
        // the editor alone.
        if (editor->interactionMode() != dvq::DynamicsEditor::kMenu)
            return fail("--menu " + std::to_string(menuX) + "," + std::to_string(menuY) +
                        " is on a knob or switch: the size menu opens on the background only");
    }
    // No audio is run: the readings are written straight into the engine, ahead of the ticks that
    // follow. Without --min-gain and --peak they are 1 and 0, an idle meter.
    dvq::DynamicsEngine& engine = effect->dynamicsEngine();
    engine.minGain = minGain;
    engine.outputPeak = peak;
    if (clip) engine.clipHold = 10;
    for (int i = 0; i < ticks; ++i) windows.tick(window);

    // The length test keeps size() - 4 from wrapping below zero on short names. The match is
    // exact, so any other ending, ".PPM" included, gives a PNG.
    const bool ppm = output.size() > 4 && output.compare(output.size() - 4, 4, ".ppm") == 0;
    const bool written =
        ppm ? writePpm(windows.screen(window), enlarge, output) : writePng(windows.screen(window), enlarge, output);
    return written ? 0 : fail("cannot write " + output);
}

}  // namespace

int main(int argc, char** argv) {
    // Catching here makes sure the stack is unwound, so closing has shut the editor and the effect
    // before the message is printed.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
