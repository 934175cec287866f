// Debian's Ardour 7 rendering through one of our plug-ins in a headless
// session (ardour7-lua running ardour_render.lua), compared bit for bit
// with the VST 2.4 module: every factory program, and "Chan Mode" Force
// with each "Chan Select", at 44.1 and 96 kHz, through the session export
// of the master bus and through the track's bounce.
//
// Ardour runs the plug-in from the moment the session loads, on silence and
// on the other cases' exports, so its detectors have a history the VST 2.4
// render has not. The file therefore starts a lead-in of silence into the
// session, both renders get the same lead-in, and the whole length is
// compared; the lead-in is checked to settle the detectors whatever came
// before it (a fresh start or the programme itself).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/parameters.h"
#include "vst2_reference.h"

// Loaded before a sanitizer runtime (see ardourPreload).
constexpr const char* kArdourPreloadFirst = "libgpg-error.so.0 libp11-kit.so.0";

inline bool ardourPresent() { return std::system("command -v ardour7-lua >/dev/null 2>&1") == 0; }

// The command-line prefix that preloads a sanitized module's runtimes into
// one of Ardour's programs (empty for a plain build). Preloaded alone,
// AddressSanitizer starts inside the constructors of libraries Ardour links
// and leaves glibc's locks broken: inside libgpg-error's bindtextdomain the
// gettext lock (Ardour then hangs in its own bindtextdomain), inside
// libp11-kit's the locale lock (the VST 3 scanner then hangs at its exit,
// in libp11-kit's freelocale). Loaded first, those two are constructed
// before the runtime starts; verify_asan_link_order=0 lets the runtime come
// after them. Ardour's own leaks are not the module's.
inline std::string ardourPreload(const std::string& runtimes) {
    if (runtimes.empty()) return "";
    return "LD_PRELOAD='" + std::string(kArdourPreloadFirst) + " " + runtimes +
           "' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 ";
}

// How Ardour reaches the plug-in under test.
struct ArdourPlugin {
    std::string type;         // Ardour's plug-in type: "LV2", "VST3"
    std::string id;           // the URI or unique id Ardour knows it by
    std::string environment;  // variables that let Ardour find it, as "NAME='value' "
    std::string preload;      // ardourPreload's prefix
    // The value Ardour takes for parameter index, given the plug-in's own
    // 0..1 value; identity unless told.
    std::function<double(int, float)> hostValue = [](int, float value) { return static_cast<double>(value); };
};

class ArdourRender : public RenderTest {
protected:
    void SetUp() override {
        if (!ardourPresent()) GTEST_SKIP() << "ardour7-lua is not installed";
        RenderTest::SetUp();
    }

    struct Case {
        std::string name;
        Values values;  // the plug-in's own 0..1 values
    };
    // What ardour_render.lua gives back for one case.
    struct Rendered {
        Audio exported, bounced;
        std::vector<std::pair<std::string, float>> controls;  // label and value, parameter order
    };

    // Called once per Ardour run, with the run's folder, before Ardour starts
    // (a VST 3 test writes Ardour's scan cache there).
    virtual void prepare(const fs::path& /*work*/) {}

    static Audio withLeadIn(const Audio& input, std::size_t leadIn) {
        Audio padded = input;
        padded.samples.insert(padded.samples.begin(), leadIn * input.channels, 0.0f);
        return padded;
    }
    static Audio twice(const Audio& audio) {
        Audio repeated = audio;
        repeated.samples.insert(repeated.samples.end(), audio.samples.begin(), audio.samples.end());
        return repeated;
    }
    static Audio lastFrames(const Audio& audio, std::size_t frames) {
        Audio tail = audio;
        tail.samples.erase(tail.samples.begin(), tail.samples.end() - static_cast<long>(frames * audio.channels));
        return tail;
    }

    // One Ardour session rendering every case, the programme leadIn frames in.
    std::vector<Rendered> ardour(const ArdourPlugin& plugin, const Audio& programme, std::size_t leadIn,
                                 const std::vector<Case>& cases) {
        const fs::path work = dir / std::to_string(programme.rate), in = work / "in.wav", values = work / "values";
        fs::create_directory(work);
        EXPECT_TRUE(writeAudio(in, programme));
        {
            std::FILE* file = std::fopen(values.c_str(), "w");
            // Exact decimal forms, so that Ardour's doubles hold them unrounded.
            for (const Case& c : cases) {
                for (int i = 0; i < 8; ++i) std::fprintf(file, " %.17g", plugin.hostValue(i, c.values[i]));
                std::fprintf(file, "\n");
            }
            std::fclose(file);
        }
        prepare(work);
        // Ardour's configuration and caches stay in the test's folder;
        // ARDOUR_FPU_FLAGS holds it to its SSE routines (flush-to-zero,
        // denormals-are-zero, SSE, SSE2), away from its AVX-512 ones.
        const std::string command =
            "XDG_CONFIG_HOME='" + (work / "config").string() + "' XDG_CACHE_HOME='" + (work / "cache").string() +
            "' ARDOUR_FPU_FLAGS=15 " + plugin.environment + plugin.preload + "ardour7-lua '" +
            DVQ_ARDOUR_RENDER_SCRIPT + "' '" + work.string() + "' '" + in.string() + "' " +
            std::to_string(programme.rate) + " " + std::to_string(leadIn) + " " + std::to_string(programme.frames()) +
            " '" + values.string() + "' " + plugin.type + " '" + plugin.id + "' </dev/null";
        const Outcome run = shell(command);
        EXPECT_EQ(run.status, 0) << command << "\n" << run.out << run.err;

        std::vector<Rendered> rendered(cases.size());
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind;
            std::size_t n = 0;
            words >> kind >> n;
            if (n < 1 || n > cases.size()) continue;
            Rendered& r = rendered[n - 1];
            if (kind == "control") {
                int index = -1;
                std::string label, value;
                words >> index >> label >> value;
                if (index == static_cast<int>(r.controls.size()))
                    r.controls.emplace_back(label, std::strtof(value.c_str(), nullptr));
            } else if (kind == "bounced") {
                std::string left, right;
                words >> left >> right;
                const Audio l = readAudio(left), rr = readAudio(right);
                EXPECT_EQ(l.channels, 1);
                EXPECT_EQ(rr.channels, 1);
                EXPECT_EQ(l.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
                r.bounced = {2, l.rate, {}, l.format};
                for (std::size_t f = 0; f < l.samples.size() && f < rr.samples.size(); ++f)
                    r.bounced.samples.insert(r.bounced.samples.end(), {l.samples[f], rr.samples[f]});
            }
        }
        for (std::size_t n = 0; n < cases.size(); ++n)
            rendered[n].exported = readAudio(work / "export" / ("case" + std::to_string(n + 1) + ".wav"));
        return rendered;
    }

    // Every program and every forced channel, one Ardour run per rate.
    void expectTheVst2BitsForEveryProgramAndForcedChannel(const ArdourPlugin& plugin) {
        std::vector<Case> cases;
        for (int p = 0; p < dvq::kNumPrograms; ++p)
            cases.push_back({"program " + std::to_string(p), programValues(p)});
        for (float select : {0.0f, 0.5f, 1.0f}) {
            Values forced = programValues(1);
            forced[dvq::kChanMode] = 0.0f;
            forced[dvq::kChanSelect] = select;
            cases.push_back({"force, select " + std::to_string(select), forced});
        }
        for (int rate : {44100, 96000}) {
            const std::size_t leadIn = static_cast<std::size_t>(rate);  // a second
            const Audio programme = testFile(2, 20000, 11, rate), input = withLeadIn(programme, leadIn);
            const std::vector<Rendered> rendered = ardour(plugin, programme, leadIn, cases);
            ASSERT_EQ(rendered.size(), cases.size());
            for (std::size_t n = 0; n < cases.size(); ++n) {
                const auto& [name, values] = cases[n];
                SCOPED_TRACE(name + " at " + std::to_string(rate) + " Hz");
                const Audio reference = renderVst(input, values);
                // The lead-in leaves the detectors where it leaves a fresh start.
                ASSERT_EQ(firstDifference(lastFrames(renderVst(twice(input), values), input.frames()).samples,
                                          reference.samples),
                          -1);

                const Rendered& r = rendered[n];
                ASSERT_EQ(r.controls.size(), 8u);
                for (int i = 0; i < 8; ++i) {
                    std::string label = dvq::parameterInfo(i).name;
                    for (char& c : label)
                        if (c == ' ') c = '_';
                    EXPECT_EQ(r.controls[i].first, label);
                    EXPECT_EQ(r.controls[i].second, static_cast<float>(plugin.hostValue(i, values[i]))) << label;
                }
                EXPECT_EQ(r.exported.rate, rate);
                EXPECT_EQ(r.exported.channels, 2);
                EXPECT_EQ(r.exported.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
                EXPECT_EQ(firstDifference(r.exported.samples, reference.samples), -1) << "session export";
                EXPECT_EQ(r.bounced.rate, rate);
                EXPECT_EQ(firstDifference(r.bounced.samples, reference.samples), -1) << "track bounce";
            }
        }
    }
};
