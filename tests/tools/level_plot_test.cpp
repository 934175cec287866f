// The level plot of dvq-render: its axes, the decimation of long tracks,
// what is drawn, and how the PNG replaces an existing file.
#include "level_plot.h"

#include <cairo-script.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kWindowSeconds = 0.01;
constexpr std::size_t kTwoHoursOfWindows = 720000;

// A track that moves like programme material: levels wandering around
// -20 dBFS with short gaps of silence, reduction growing with the level.
std::vector<LevelWindow> programmeTrack(std::size_t windows, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0.0, 3.0);
    std::vector<LevelWindow> track;
    track.reserve(windows);
    for (std::size_t i = 0; i < windows; ++i) {
        const bool silent = i % 24000 < 200;
        const double input = silent ? -120.0 : -20.0 + 6.0 * std::sin(double(i) / 3700.0) + jitter(random);
        const double reduction = silent ? 0.0 : -std::max(0.0, (input + 26.0) * 0.5);
        track.push_back({input, silent ? -120.0 : input + reduction + 6.0, reduction});
    }
    return track;
}

std::vector<std::string> labelsOf(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> labels;
    for (const AxisTick& tick : ticks) labels.push_back(tick.label);
    return labels;
}

// --- Time axis ---

struct TimeTicksCase {
    double seconds;
    std::size_t count;
    const char *first, *second, *last;
};

TEST(LevelPlotTimeTicks, StepAndLabelsFollowTheLength) {
    const TimeTicksCase cases[] = {
        {0.01, 11, "0.000", "0.001", "0.010"},
        {0.35, 8, "0.00", "0.05", "0.35"},
        {2.5, 6, "0.0", "0.5", "2.5"},
        {10.0, 11, "0", "1", "10"},
        {45.0, 10, "0", "5", "45"},
        {59.99, 12, "0", "5", "55"},
        {90.0, 10, "0:00", "0:10", "1:30"},
        {754.0, 7, "0:00", "2:00", "12:00"},
        {3599.0, 12, "0:00", "5:00", "55:00"},
        {7200.0, 13, "0:00:00", "0:10:00", "2:00:00"},
        {200000.0, 10, "0:00:00", "6:00:00", "54:00:00"},
    };
    for (const TimeTicksCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.seconds) + " s");
        const std::vector<AxisTick> ticks = timeTicks(c.seconds);
        ASSERT_EQ(ticks.size(), c.count);
        EXPECT_EQ(ticks.front().label, c.first);
        EXPECT_EQ(ticks[1].label, c.second);
        EXPECT_EQ(ticks.back().label, c.last);

        const std::vector<std::string> labels = labelsOf(ticks);
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << "labels repeat";
        EXPECT_EQ(ticks.front().value, 0.0);
        EXPECT_LE(ticks.back().value, c.seconds * (1 + 1e-9));
        const double step = ticks[1].value;
        for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i].value - ticks[i - 1].value, step, step * 1e-9);
    }
}

TEST(LevelPlotTimeTicks, NoLengthGivesOneTick) {
    for (double seconds : {0.0, -1.0, double(NAN), HUGE_VAL}) EXPECT_EQ(labelsOf(timeTicks(seconds)), std::vector<std::string>{"0"});
}

// --- Level and reduction axes ---

struct ReductionAxisCase {
    double deepestDb, bottomDb;
    std::vector<std::string> labels;
};

TEST(LevelPlotAxes, ReductionHasItsOwnScaleRoundedToAStep) {
    const ReductionAxisCase cases[] = {
        {0.0, -1.0, {"0", "-0.2", "-0.4", "-0.6", "-0.8", "-1.0"}},
        {-0.3, -1.0, {"0", "-0.2", "-0.4", "-0.6", "-0.8", "-1.0"}},
        {-7.3, -8.0, {"0", "-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8"}},
        {-13.0, -14.0, {"0", "-2", "-4", "-6", "-8", "-10", "-12", "-14"}},
        {-20.0, -20.0, {"0", "-5", "-10", "-15", "-20"}},
        {-48.5, -50.0, {"0", "-10", "-20", "-30", "-40", "-50"}},
    };
    for (const ReductionAxisCase& c : cases) {
        SCOPED_TRACE("deepest " + std::to_string(c.deepestDb) + " dB");
        const PlotAxis axis = reductionAxis(c.deepestDb);
        EXPECT_EQ(axis.from, 0.0);
        EXPECT_DOUBLE_EQ(axis.to, c.bottomDb);
        EXPECT_EQ(labelsOf(axis.ticks), c.labels);
    }
    EXPECT_EQ(reductionAxis(-HUGE_VAL).ticks.size(), reductionAxis(-200.0).ticks.size()) << "a bounded axis";
}

TEST(LevelPlotAxes, LevelsAndReductionAreCaptionedWithTheirUnits) {
    const PlotAxis levels = levelAxis(-3.0);
    EXPECT_EQ(levels.from, 0.0);
    EXPECT_EQ(levels.to, -60.0);
    EXPECT_EQ(levels.ticks.front().label, "0");
    EXPECT_EQ(levels.ticks.back().label, "-60");
    EXPECT_EQ(levelAxis(2.0).ticks.front().label, "+6");
    EXPECT_NE(levels.caption.find("(dBFS)"), std::string::npos);
    EXPECT_NE(reductionAxis(-6.0).caption.find("(dB)"), std::string::npos);
    EXPECT_NE(levels.caption, reductionAxis(-6.0).caption);

    EXPECT_EQ(windowCaption(0.01), "RMS over 10 ms windows");
    EXPECT_EQ(windowCaption(480.0 / 48000.0), "RMS over 10 ms windows");
    EXPECT_EQ(windowCaption(0.0125), "RMS over 12.5 ms windows");
}

// --- Decimation ---

void expectSpanOf(const std::vector<LevelWindow>& track, const LevelColumn& column, double LevelWindow::*field,
                  const ValueSpan& span) {
    double low = HUGE_VAL, high = -HUGE_VAL, sum = 0.0;
    for (std::size_t i = column.firstWindow; i < column.firstWindow + column.windowCount; ++i) {
        low = std::min(low, track[i].*field);
        high = std::max(high, track[i].*field);
        sum += track[i].*field;
    }
    EXPECT_EQ(span.low, low);
    EXPECT_EQ(span.high, high);
    EXPECT_NEAR(span.mean, sum / double(column.windowCount), 1e-9);
}

TEST(LevelPlotColumns, LongTrackKeepsEachColumnsExtremes) {
    const std::vector<LevelWindow> track = programmeTrack(kTwoHoursOfWindows);
    const std::vector<LevelColumn> columns = levelColumns(track, kLevelPlotColumns);
    ASSERT_EQ(columns.size(), std::size_t(kLevelPlotColumns));
    std::size_t next = 0;
    for (const LevelColumn& column : columns) {
        ASSERT_EQ(column.firstWindow, next) << "columns are consecutive";
        ASSERT_GE(column.windowCount, kTwoHoursOfWindows / kLevelPlotColumns);
        ASSERT_LE(column.windowCount, kTwoHoursOfWindows / kLevelPlotColumns + 1);
        expectSpanOf(track, column, &LevelWindow::inputDb, column.input);
        expectSpanOf(track, column, &LevelWindow::outputDb, column.output);
        expectSpanOf(track, column, &LevelWindow::reductionDb, column.reduction);
        next += column.windowCount;
    }
    EXPECT_EQ(next, track.size());
}

TEST(LevelPlotColumns, ShortTrackIsDrawnWindowByWindow) {
    const std::vector<LevelWindow> track = programmeTrack(300);
    const std::vector<LevelColumn> columns = levelColumns(track, kLevelPlotColumns);
    ASSERT_EQ(columns.size(), track.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(columns[i].firstWindow, i);
        EXPECT_EQ(columns[i].windowCount, 1u);
        for (const auto& [span, value] : {std::pair{columns[i].input, track[i].inputDb},
                                          std::pair{columns[i].output, track[i].outputDb},
                                          std::pair{columns[i].reduction, track[i].reductionDb}}) {
            EXPECT_EQ(span.low, value);
            EXPECT_EQ(span.high, value);
            EXPECT_EQ(span.mean, value);
        }
    }
    EXPECT_TRUE(levelColumns({}, kLevelPlotColumns).empty());
}

// --- What is drawn, read back from a cairo script of the drawing ---

struct DrawnPlot {
    std::vector<std::string> texts;
    std::size_t pathPoints = 0, largestPath = 0;
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

DrawnPlot draw(const std::vector<LevelWindow>& track) {
    std::string script;
    cairo_device_t* device = cairo_script_create_for_stream(appendTo, &script);
    cairo_surface_t* surface =
        cairo_script_surface_create(device, CAIRO_CONTENT_COLOR, kLevelPlotWidth, kLevelPlotHeight);
    cairo_t* cr = cairo_create(surface);
    drawLevelPlot(cr, "title", "subtitle", track, kWindowSeconds);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);

    DrawnPlot drawn;
    std::istringstream lines(script);
    std::string line;
    std::size_t points = 0;
    while (std::getline(lines, line)) {
        // Text is drawn as "(string) [x y ...] ... show-text-glyphs".
        if (line.size() > 1 && line[0] == '(' && line.find("show-text-glyphs") != std::string::npos) {
            std::string text;
            for (std::size_t i = 1; i < line.size() && line[i] != ')'; ++i) text += line[i] == '\\' ? line[++i] : line[i];
            drawn.texts.push_back(text);
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word == "n") points = 0;  // a new path
            if (word == "m" || word == "l" || word == "c") {
                ++drawn.pathPoints;
                drawn.largestPath = std::max(drawn.largestPath, ++points);
            }
        }
    }
    return drawn;
}

bool drawsText(const DrawnPlot& drawn, const std::string& text) {
    return std::find(drawn.texts.begin(), drawn.texts.end(), text) != drawn.texts.end();
}

TEST(LevelPlotDrawing, TwoHourTrackCostsNoMoreThanThePlotWidth) {
    const DrawnPlot drawn = draw(programmeTrack(kTwoHoursOfWindows));
    // Each series is a band and a line of one point per pixel column.
    EXPECT_LE(drawn.largestPath, 2u * kLevelPlotColumns + 8);
    EXPECT_LE(drawn.pathPoints, 12u * kLevelPlotColumns);
    EXPECT_TRUE(drawsText(drawn, "2:00:00"));
    EXPECT_TRUE(drawsText(drawn, "time (h:mm:ss)"));
}

TEST(LevelPlotDrawing, AxesAreLabelledWithUnitsAndTheWindow) {
    const std::vector<LevelWindow> track = programmeTrack(35);
    const DrawnPlot drawn = draw(track);
    double deepest = 0.0;
    for (const LevelWindow& w : track) deepest = std::min(deepest, w.reductionDb);
    for (const std::string& text :
         {std::string("level (dBFS)"), std::string("gain reduction (dB)"), std::string("time (s)"),
          std::string("RMS over 10 ms windows"), std::string("0.35"), std::string("-60"),
          reductionAxis(deepest).ticks.back().label})
        EXPECT_TRUE(drawsText(drawn, text)) << text;
}

// --- The file ---

class LevelPlotFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "level-plot-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    bool write(const fs::path& path, const std::vector<LevelWindow>& track, std::string& error) {
        return writeLevelPlot(path.string(), "title", "subtitle", track, kWindowSeconds, error);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    static void put(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }
    static std::string contentOf(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static bool isPlotPng(const fs::path& path) {
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        const bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
                        cairo_image_surface_get_width(image) == kLevelPlotWidth &&
                        cairo_image_surface_get_height(image) == kLevelPlotHeight;
        cairo_surface_destroy(image);
        return ok;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    fs::path dir;
};

TEST_F(LevelPlotFile, ShortTenSecondAndTwoHourTracksArePlotted) {
    std::string error;
    for (std::size_t windows : {std::size_t(0), std::size_t(35), std::size_t(1000), kTwoHoursOfWindows}) {
        const fs::path plot = dir / ("plot-" + std::to_string(windows) + ".png");
        ASSERT_TRUE(write(plot, programmeTrack(windows), error)) << error;
        EXPECT_TRUE(isPlotPng(plot)) << plot;
    }
    EXPECT_EQ(names().size(), 4u) << "no temporary file is left";
}

TEST_F(LevelPlotFile, FailedWriteLeavesThePreviousFileAndNothingElse) {
    const fs::path plot = dir / "plot.png";
    put(plot, "the previous plot");

    // A file-size limit makes the PNG fail part way through.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = write(plot, programmeTrack(1000), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find(plot.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(contentOf(plot), "the previous plot");
    EXPECT_EQ(names(), std::vector<std::string>{"plot.png"});
}

TEST_F(LevelPlotFile, RefusedDestinationsLeaveNothingBehind) {
    fs::create_directory(dir / "folder.png");
    std::string error;
    EXPECT_FALSE(write(dir / "folder.png", programmeTrack(10), error));
    EXPECT_FALSE(write(dir / "missing" / "plot.png", programmeTrack(10), error));
    EXPECT_FALSE(writeLevelPlot((dir / "plot.png").string(), "", "", programmeTrack(10), 0.0, error));
    EXPECT_EQ(names(), std::vector<std::string>{"folder.png"});
}

TEST_F(LevelPlotFile, NewFileGetsTheUmaskModeAndAReplacedFileKeepsItsMode) {
    const mode_t savedMask = umask(022);
    std::string error;
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {002, 0664}}) {
        umask(mask);
        const fs::path plot = dir / ("new-" + std::to_string(mask) + ".png");
        ASSERT_TRUE(write(plot, programmeTrack(10), error)) << error;
        EXPECT_EQ(modeOf(plot), mode) << "umask " << std::oct << mask;
    }
    umask(022);
    const fs::path kept = dir / "kept.png";
    put(kept, "old");
    chmod(kept.c_str(), 0604);
    ASSERT_TRUE(write(kept, programmeTrack(10), error)) << error;
    umask(savedMask);
    EXPECT_EQ(modeOf(kept), mode_t(0604));
    EXPECT_TRUE(isPlotPng(kept));
}

TEST_F(LevelPlotFile, SymbolicLinkIsWrittenThrough) {
    put(dir / "real.png", "old");
    fs::create_symlink("real.png", dir / "link.png");
    fs::create_symlink("later.png", dir / "dangling.png");
    std::string error;
    ASSERT_TRUE(write(dir / "link.png", programmeTrack(10), error)) << error;
    ASSERT_TRUE(write(dir / "dangling.png", programmeTrack(10), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
    EXPECT_TRUE(isPlotPng(dir / "real.png"));
    EXPECT_TRUE(isPlotPng(dir / "later.png"));
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(LevelPlotFile, LongestNameStillFindsRoomForItsTemporary) {
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 8);
    std::string error;
    // One byte per character, then two (the temporary's name must not cut one in half).
    for (const std::string& unit : {std::string("a"), std::string("\xc3\xa9")}) {
        std::string name;
        while (long(name.size() + unit.size() + 4) <= nameMax) name += unit;
        name += ".png";
        ASSERT_TRUE(write(dir / name, programmeTrack(10), error)) << error;
        EXPECT_TRUE(isPlotPng(dir / name));
    }
    EXPECT_EQ(names().size(), 2u);
}

// --- The check before a render ---

TEST_F(LevelPlotFile, CheckPlotPathRefusesWhatCannotBeWritten) {
    put(dir / "existing.png", "old");
    put(dir / "notes.txt", "");
    put(dir / "readonly.png", "old");
    chmod((dir / "readonly.png").c_str(), 0444);
    fs::create_directory(dir / "folder.png");
    fs::create_directory(dir / "locked");
    chmod((dir / "locked").c_str(), 0555);
    const bool root = geteuid() == 0;  // permissions do not stop root

    const struct {
        std::string path;  // in the test's folder
        const char* refusal;  // in the message, or nullptr when accepted
        bool permissionCase;
    } cases[] = {
        {"plot.png", nullptr, false},
        {"PLOT.PNG", nullptr, false},
        {"Plot.pNg", nullptr, false},
        {"existing.png", nullptr, false},
        {"plot.jpg", ".png", false},
        {"plot", ".png", false},
        {"plot.png.tmp", ".png", false},
        {".png", ".png", false},
        {"folder.png", "is a folder", false},
        {"missing/plot.png", "No such file or directory", false},
        {"notes.txt/plot.png", "Not a directory", false},
        {std::string(300, 'a') + ".png", "longer than", false},
        {"locked/plot.png", "Permission denied", true},
        {"readonly.png", "Permission denied", true},
    };
    for (const auto& c : cases) {
        if (c.permissionCase && root) continue;
        const std::string path = (dir / c.path).string();
        SCOPED_TRACE(c.path);
        std::string error;
        const bool accepted = checkPlotPath(path, error);
        if (!c.refusal) {
            EXPECT_TRUE(accepted) << error;
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(checkPlotPath("", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names().size(), 5u) << "checking creates nothing";
}

}  // namespace
