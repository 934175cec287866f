// dvq-probe, dvq-bench, dvq-snapshot, dvq-dataflow-bound and the version of every tool, through
// their real binaries: arguments in, output, messages and exit status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes in the path of the module just built. The bare name serves to name the module
// relative to a working folder, to place installed copies, and to look for copies already on the
// system.
const fs::path kModule = DVQ_MODULE_PATH;
const std::string kModuleName = kModule.filename().string();

// What one run of a tool left behind. The status stays -1 unless the child exited by itself, so a
// failed fork or a crash by signal can't match the 0, 1 or 2 the tests expect. 127 means that
// run() could not set up the child or start the tool.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads raw bytes, so pictures can be compared as well as text. A file that can't be opened gives
// an empty string, which is why the tests assert a tool's exit status before they compare the
// pictures it wrote.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// True when the first newline is also the last character. The check for empty text is needed: with
// size 0, size() - 1 wraps round to npos, which is also what find() returns, so empty text would
// count as a line.
bool oneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// Gives each test a temporary folder of its own, which plays several parts: HOME of the tools, the
// install prefix (bin and lib/vst), and the place for pictures and captured output. Its subfolder
// "work" is the default working folder and stays empty unless a tool writes there.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/dvq-tool-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Symbolic links are resolved here because tests build the paths they expect in a tool's
        // output from dir and compare them as text.
        dir = fs::canonical(pattern);
        fs::create_directory(dir / "work");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a tool in a folder (by default an empty one), with HOME there too
    // so that no module in the user's ~/.vst is found.
    Outcome run(const fs::path& tool, const std::vector<std::string>& arguments, fs::path folder = {}) {
        if (folder.empty()) folder = dir / "work";
        // The capture files lie beside the working folder, not in it, so they don't show up in the
        // folder the tool sees. Each run truncates them, hence the copies kept in Outcome.
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const pid_t child = fork();
        if (child == 0) {
            const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The child leaves through _exit so that the test program's exit handlers and buffered
            // output don't run a second time in the copy. After chdir a relative tool path would
            // be looked up in the new folder, so tools have to be given by absolute path.
            if (outFile < 0 || errFile < 0 || chdir(folder.c_str()) != 0) _exit(127);
            dup2(outFile, STDOUT_FILENO);
            dup2(errFile, STDERR_FILENO);
            setenv("HOME", dir.c_str(), 1);
            // The pointers refer to strings owned by tool and arguments, which outlive the execv
            // call. The first entry is the tool's own path, and execv needs the closing null
            // pointer to find the end of the list.
            std::vector<char*> argv{const_cast<char*>(tool.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            // Reached only when execv fails, since on success it doesn't return.
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        // The test for child > 0 comes first because a failed fork gives -1, and waitpid(-1) would
        // wait for any child at all. WEXITSTATUS means something only after WIFEXITED has said
        // yes.
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        outcome.out = contents(out);
        outcome.err = contents(err);
        return outcome;
    }

    // A copy of a tool in PREFIX/bin, as installed, away from the build tree.
    fs::path installedCopy(const fs::path& tool) {
        fs::create_directories(dir / "bin");
        // copy_file throws when the target exists, so a test can install each tool only once. The
        // permissions are copied too, which keeps the copy executable.
        fs::copy_file(tool, dir / "bin" / tool.filename());
        return dir / "bin" / tool.filename();
    }
    // Puts the module in PREFIX/lib/vst, the folder a tool in PREFIX/bin is expected to search,
    // and returns the full path so that a test can look for it in the output.
    fs::path installedModule() {
        fs::create_directories(dir / "lib" / "vst");
        fs::copy_file(kModule, dir / "lib" / "vst" / kModuleName);
        return dir / "lib" / "vst" / kModuleName;
    }

    fs::path dir;
};

// Usage errors: exit 2 with one line on stderr that names the tool.
void expectUsageError(const Outcome& outcome, const std::string& tool, const std::string& why) {
    EXPECT_EQ(outcome.status, 2) << why;
    EXPECT_TRUE(oneLine(outcome.err)) << why << ": " << outcome.err;
    // rfind with position 0 can match only at the very start, so this idiom, used throughout these
    // tests, means "begins with". The argument why only labels failures.
    EXPECT_EQ(outcome.err.rfind(tool + ": ", 0), 0u) << why << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << why;
}

using ProbeCommandLine = ToolTest;

TEST_F(ProbeCommandLine, LoadsAModuleNamedWithoutAFolderFromTheWorkingFolder) {
    const Outcome probe = run(DVQ_PROBE_PATH, {kModuleName}, kModule.parent_path());
    EXPECT_EQ(probe.status, 0) << probe.err;
    // The "./" is the point of the test: a name without a slash would send the dynamic loader to
    // its own search path, so the tool has to turn it into a path in the working folder first.
    EXPECT_NE(probe.out.find("module     ./" + kModuleName + "\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("effect     Gmk-5804-DVQ\n"), std::string::npos) << probe.out;
}

TEST_F(ProbeCommandLine, NeverLoadsALibraryFromTheLoadersSearchPath) {
    // libm is on every system's search path; as a file it is not here.
    const Outcome probe = run(DVQ_PROBE_PATH, {"libm.so.6"});
    expectUsageError(probe, "dvq-probe", "libm.so.6");
    // The "./" in the message shows that the name was looked up as a file in the empty working
    // folder.
    EXPECT_EQ(probe.err.rfind("dvq-probe: ./libm.so.6: ", 0), 0u) << probe.err;
}

TEST_F(ProbeCommandLine, FindsTheModuleInstalledBesideIt) {
    const fs::path probe = installedCopy(DVQ_PROBE_PATH);
    const fs::path module = installedModule();
    // Neither the working folder nor ~/.vst under the test's HOME holds a module, so the copy in
    // lib/vst is the one to find. The full path in the output proves which one was loaded.
    const Outcome outcome = run(probe, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("module     " + module.string() + "\n"), std::string::npos) << outcome.out;
}

TEST_F(ProbeCommandLine, HelpGoesToStandardOutputAndUsageErrorsExitTwo) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = run(DVQ_PROBE_PATH, {help});
        EXPECT_EQ(outcome.status, 0) << help;
        EXPECT_EQ(outcome.out.rfind("usage: dvq-probe", 0), 0u) << help << ": " << outcome.out;
        EXPECT_EQ(outcome.err, "") << help;
    }
    // The cases are two modules where one is allowed, unknown long and short options, and an empty
    // argument. The dots added to the label below keep it visible for the empty one.
    const std::vector<std::vector<std::string>> wrong = {
        {"one.so", "two.so"}, {"--bogus"}, {"-x"}, {""}};
    for (const auto& arguments : wrong)
        expectUsageError(run(DVQ_PROBE_PATH, arguments), "dvq-probe", arguments.front() + "...");
}

TEST_F(ProbeCommandLine, ReportsTheLatencyAModuleAnnouncesOnceProcessing) {
    const Outcome late = run(DVQ_PROBE_PATH, {DVQ_DELAY_MODULE_PATH});
    EXPECT_EQ(late.status, 0) << late.err;
    // The figure before processing is printed in brackets only when it differs from the later one.
    // For the plug-in itself, the newline straight after "frames" in the check further down shows
    // that no such bracket follows.
    EXPECT_NE(late.out.find("\nlatency    480 frames (0 before processing)\n"), std::string::npos) << late.out;

    const Outcome ours = run(DVQ_PROBE_PATH, {kModule.string()});
    EXPECT_NE(ours.out.find("\nlatency    0 frames\n"), std::string::npos) << ours.out;
}

using BenchCommandLine = ToolTest;

TEST_F(BenchCommandLine, MeasuresTheBuiltPlugInWithoutArguments) {
    const Outcome bench = run(DVQ_BENCH_PATH, {});
    EXPECT_EQ(bench.status, 0) << bench.out << bench.err;
    EXPECT_NE(bench.out.find("Gmk-5804-DVQ"), std::string::npos) << bench.out;
    // Both notes the tool can put on a row begin with "(output", so this one search rules out
    // unwritten output and output equal to the input.
    EXPECT_EQ(bench.out.find("(output"), std::string::npos) << bench.out;
}

TEST_F(BenchCommandLine, TakesItsUsageExampleInTheModulesFolder) {
    const Outcome bench = run(DVQ_BENCH_PATH, {"--seconds", "1", kModuleName + ":p=1"}, kModule.parent_path());
    EXPECT_EQ(bench.status, 0) << bench.out << bench.err;
    EXPECT_NE(bench.out.find("p=1"), std::string::npos) << bench.out;
}

TEST_F(BenchCommandLine, LooksForTheModuleBesideItNotInTheBuildTree) {
    const fs::path bench = installedCopy(DVQ_BENCH_PATH);
    const fs::path expected = dir / "lib" / "vst" / kModuleName;
    // The run without a module beside the tool must find none at all, so a module in one of these
    // system folders would make its result meaningless.
    for (const fs::path system : {"/usr/local/lib/vst", "/usr/lib/vst"}) {
        if (fs::exists(system / kModuleName)) GTEST_SKIP() << "a module is installed in " << system;
    }
    // This run has to come before installedModule(), which puts in place the very file that must
    // be missing here. The same copied tool then succeeds without any other change.
    const Outcome missing = run(bench, {"--seconds", "1"});
    expectUsageError(missing, "dvq-bench", "no module beside it");
    EXPECT_NE(missing.err.find(expected.string()), std::string::npos) << missing.err;

    installedModule();
    const Outcome found = run(bench, {"--seconds", "1"});
    EXPECT_EQ(found.status, 0) << found.out << found.err;
}

// The table line of the module with these settings.
std::string tableLine(const std::string& table, const std::string& settings) {
    // The spaces on both sides keep "p=1" from matching inside "p=10". The first match wins, so
    // the settings in one run have to differ from each other. On the first line of the text rfind
    // gives npos, and adding 1 wraps it to 0, the right start.
    const std::size_t at = table.find(" " + settings + " ");
    if (at == std::string::npos) return "";
    const std::size_t start = table.rfind('\n', at) + 1;
    return table.substr(start, table.find('\n', at) - start);
}

// The strict module ignores a call of any other length and leaves its output unwritten, which the
// tool reports as a note. With 64 frames a second of 44100 makes 689 blocks and 4 frames over;
// handing over those 4 as a short last block would be caught here, while 441 divides evenly into
// 100 blocks.
TEST_F(BenchCommandLine, GivesTheModuleExactlyTheBlockSizeAskedFor) {
    // Sizes that divide a second's 44100 frames, that do not, and one longer.
    for (const char* block : {"64", "441", "1000", "4096", "65536"}) {
        const Outcome bench =
            run(DVQ_BENCH_PATH, {"--seconds", "2", "--block", block, DVQ_STRICT_BLOCK_MODULE_PATH});
        EXPECT_EQ(bench.status, 0) << block << ": " << bench.out << bench.err;
        EXPECT_NE(bench.out.find("Strict block test"), std::string::npos) << block << ": " << bench.out;
        EXPECT_EQ(bench.out.find("(output"), std::string::npos) << block << ": " << bench.out;
    }
}

TEST_F(BenchCommandLine, FlagsEachModuleWhoseOutputIsUnwrittenOrItsInput) {
    const std::string strict = DVQ_STRICT_BLOCK_MODULE_PATH, module = kModule.string();
    // One module with its settings, the signal it is run on, the text that finds its row in the
    // table, and the note expected on that row.
    struct Case {
        const char* signal;
        std::string argument, settings, note;  // note empty: none
    };
    // p=0 passes the programme through unchanged; silence is always unchanged.
    const Case cases[] = {
        {"programme", strict + ":0=1", "0=1", "(output not finite or not written)"},
        {"programme", module + ":p=0", "p=0", "(output equals input)"},
        {"programme", module + ":p=1", "p=1", ""},
        {"programme", strict + ":0=0", "0=0", ""},
        {"silence", strict + ":0=1", "0=1", "(output not finite or not written)"},
        {"silence", module + ":p=0", "p=0", ""},
    };
    for (const char* signal : {"programme", "silence"}) {
        std::vector<std::string> arguments = {"--seconds", "1", "--block", "64", "--signal", signal};
        // All cases of a signal share one run, and one noted row is enough to make the exit status
        // 1. Both runs contain such a row, so both must end with 1 while their other rows stay
        // without a note.
        bool flagged = false;
        for (const Case& c : cases) {
            // Converting one side to std::string compares the text; two const char pointers would
            // compare addresses.
            if (c.signal != std::string(signal)) continue;
            arguments.push_back(c.argument);
            flagged = flagged || !c.note.empty();
        }
        const Outcome bench = run(DVQ_BENCH_PATH, arguments);
        EXPECT_EQ(bench.status, flagged ? 1 : 0) << signal << ": " << bench.out << bench.err;
        for (const Case& c : cases) {
            if (c.signal != std::string(signal)) continue;
            const std::string line = tableLine(bench.out, c.settings);
            ASSERT_NE(line, "") << signal << ", " << c.settings << ": " << bench.out;
            if (c.note.empty())
                EXPECT_EQ(line.find("(output"), std::string::npos) << signal << ": " << line;
            else
                EXPECT_NE(line.find(c.note), std::string::npos) << signal << ": " << line;
        }
    }
}

// The lines of a table between a heading that contains title and the next one.
std::string section(const std::string& out, const std::string& title) {
    // The heading itself is part of the result. The search for the next one starts after the
    // title, or a title that begins with "### " would end its own section at once. The last
    // section runs to the end of the output, and an unknown title gives an empty string.
    const std::size_t at = out.find(title);
    if (at == std::string::npos) return "";
    const std::size_t end = out.find("### ", at + title.size());
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(BenchCommandLine, RunsEveryBlockSizeAndSignalInOneRunWithReductionsAndGoals) {
    const std::string strict = DVQ_STRICT_BLOCK_MODULE_PATH, module = kModule.string();
    // The suffix like=1 sets the strict module against program 1, as the "p=1" in its settings row
    // shows. The bound of 1000 ns for program 1 is set far too high on purpose, so that the one
    // verdict checked below doesn't depend on the machine's speed.
    const Outcome bench = run(DVQ_BENCH_PATH, {"--markdown", "--seconds", "2", "--block", "64,512", "--signal", "both",
                                               "--bound", "1=1000", module + ":p=1", strict + ":0=0,like=1"});
    ASSERT_EQ(bench.status, 0) << bench.out << bench.err;
    EXPECT_EQ(bench.out.find("(output"), std::string::npos) << bench.out;
    // One table a block size, each with both modules on the programme and on silence.
    for (const char* block : {"### Block 64\n", "### Block 512\n"}) {
        const std::string table = section(bench.out, block);
        ASSERT_NE(table, "") << block << bench.out;
        for (const char* row : {"| Gmk-5804-DVQ | p=1 | ", "| Gmk-5804-DVQ, settled silence | p=1 | ",
                                "| Strict block test | 0=0 | ", "| Strict block test, settled silence | 0=0 | "})
            EXPECT_NE(table.find(row), std::string::npos) << block << row << "\n" << table;
    }
    EXPECT_EQ(bench.out.find("### Block 4096"), std::string::npos) << bench.out;
    // The strict module halves its input: 6.0 dB off, however it is measured.
    const std::string settings = section(bench.out, "### Settings and reduction, block 512");
    // Half level is 20 * log10(0.5) = -6.02 dB, so both reduction columns must show 6.0.
    EXPECT_NE(settings.find("| Strict block test | 0=0 | its defaults | p=1 | 6.0 | 6.0 |"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("| Gmk-5804-DVQ | p=1 | \"Peaks Delight\" | - | "), std::string::npos) << settings;
    const std::string goals = section(bench.out, "### Goals, block 512");
    // The rows are matched only as far as the goal's text. The measured figures and most verdicts
    // after it vary with the machine and can't be fixed here.
    for (const char* row : {"| \"Peaks Delight\" (p=1) / Strict block test (0=0) | - | ",
                            "| \"Peaks Delight\" (p=1) / its dataflow bound | at most 1.2 | ",
                            "| \"Peaks Delight\" (p=1), block 64 / block 512 | at most 1.05 | ",
                            "| \"Peaks Delight\" (p=1), settled silence / programme | well under 0.1 (at most 0.05) | "})
        EXPECT_NE(goals.find(row), std::string::npos) << row << "\n" << goals;
    EXPECT_NE(goals.find(" | no goal |"), std::string::npos) << goals;  // the test module is no peer with a goal
    // Far under a bound of 1000 ns a frame.
    EXPECT_NE(goals.find(" / 1000.00) | met |"), std::string::npos) << goals;
}

TEST_F(BenchCommandLine, HelpGoesToStandardOutputAndBadArgumentsExitTwo) {
    const Outcome help = run(DVQ_BENCH_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dvq-bench", 0), 0u) << help.out;

    const std::string module = kModule.string();
    // The faulty value stands last in each list, because the last argument labels a failure.
    // Besides wrong numbers the lists cover a repeated block size, an empty item after a comma, a
    // second "like", and settings without a module. Since stdout must stay empty, the tool has to
    // refuse each of them before it prints any table.
    const std::vector<std::vector<std::string>> wrong = {
        {"--bogus"},
        {"--block", "0"},
        {"--block", "64k"},
        {"--seconds", "100000"},
        {"--signal", "noise"},
        {"--block", "64,512,64"},
        {"--block", "64,"},
        {"--block", "64,0"},
        {"--bound", "1"},
        {"--bound", "1=x"},
        {"--bound", "x=30"},
        {"--bound", "1=-3"},
        {module + ":like=x"},
        {module + ":like=1,like=3"},
        {module + ":p=99"},
        {module + ":8=0.5"},
        {module + ":0=1.5"},
        {module + ":0=nan"},
        {module + ":0"},
        {":p=1"},
        {"libm.so.6"},
    };
    for (const auto& arguments : wrong)
        expectUsageError(run(DVQ_BENCH_PATH, arguments), "dvq-bench", arguments.back());
}

using DataflowBoundCommandLine = ToolTest;

// The figures after each line's prefix, e.g. every "  bound    " line's bound.
std::vector<double> figuresAfter(const std::string& out, const std::string& prefix) {
    std::vector<double> figures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // atof stops at the first character that isn't part of a number and gives 0 when there is
        // no number, so a line with its figure missing fails the tests' check for more than 0.
        if (line.rfind(prefix, 0) == 0) figures.push_back(std::atof(line.c_str() + prefix.size()));
    }
    return figures;
}

TEST_F(DataflowBoundCommandLine, BoundsProgramsOneAndThreeBesideTheEnginesCost) {
    const Outcome outcome = run(DVQ_DATAFLOW_BOUND_PATH, {"--seconds", "1"});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("program 1 \"Peaks Delight\": Comp, Boost off, gate off"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("program 3 \"Hard n Dry\": Comp, Boost on, gate on"), std::string::npos) << outcome.out;
    const std::string equal =
        "  replay   every intermediate equal to computeChannelGain's bit for bit, 44100 samples a channel\n";
    // The line must appear twice, once for each of the two programs. The second search starts one
    // character further on so that it can't find the first again. The 44100 samples are the one
    // second asked for.
    const std::size_t first = outcome.out.find(equal);
    ASSERT_NE(first, std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(equal, first + 1), std::string::npos) << outcome.out;
    for (const char* prefix : {"  bound    ", "  engine   ", "  gains    "}) {
        const std::vector<double> figures = figuresAfter(outcome.out, prefix);
        ASSERT_EQ(figures.size(), 2u) << prefix << "\n" << outcome.out;
        for (const double figure : figures) EXPECT_GT(figure, 0.0) << prefix << "\n" << outcome.out;
    }
}

TEST_F(DataflowBoundCommandLine, PrintsMarkdownTablesForTheProgramsAsked) {
    const Outcome outcome =
        run(DVQ_DATAFLOW_BOUND_PATH, {"--markdown", "--seconds", "1", "--block", "64", "--program", "4"});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.rfind("| instruction | latency, ns |", 0), 0u) << outcome.out;
    const std::vector<double> bound = figuresAfter(outcome.out, "| 4 Push it | ");
    // Two rows begin with the program's name, in two different tables, so a missing table shows up
    // as a wrong count before the first figure is used.
    ASSERT_EQ(bound.size(), 2u) << outcome.out;  // the figures and the mix
    EXPECT_GT(bound[0], 0.0) << outcome.out;
    // Program 1 is in the output when no program is named, as the test above shows, so its absence
    // proves that --program replaces the default choice and doesn't add to it.
    EXPECT_EQ(outcome.out.find("Peaks Delight"), std::string::npos) << outcome.out;
}

TEST_F(DataflowBoundCommandLine, HelpGoesToStandardOutputAndBadArgumentsExitTwo) {
    const Outcome help = run(DVQ_DATAFLOW_BOUND_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dvq-dataflow-bound", 0), 0u) << help.out;
    // "1x" must be refused as a whole and not read as 1. The last two cases are an option without
    // its value and an argument that belongs to no option.
    const std::vector<std::vector<std::string>> wrong = {
        {"--bogus"},         {"--program", "10"}, {"--program", "-1"}, {"--program", "1x"},
        {"--seconds", "0"},  {"--seconds", "3601"}, {"--block", "0"},  {"--block", "65537"},
        {"--seconds"},       {"extra"},
    };
    for (const auto& arguments : wrong)
        expectUsageError(run(DVQ_DATAFLOW_BOUND_PATH, arguments), "dvq-dataflow-bound", arguments.back());
}

using SnapshotCommandLine = ToolTest;

// A setting written as a word or percentage, and the plain number it must equal. Where
// shownOnPanel is false the picture is just not compared with the default one; that says nothing
// about whether they differ, and it holds for Comp/Limit=Comp as well as for the channel switches.
struct EquivalentSetting {
    const char* spelled;
    const char* number;
    bool shownOnPanel;  // the channel switches are not drawn
};

TEST_F(SnapshotCommandLine, WordsAndPercentagesSetWhatTheirNumbersSet) {
    const EquivalentSetting settings[] = {
        {"Comp/Limit=limit", "Comp/Limit=1", true}, {"Comp/Limit=Comp", "Comp/Limit=0", false},
        {"Boost=ON", "Boost=1", true},              {"Noise gate=on", "Noise gate=1", true},
        {"Stereo link=Off", "Stereo link=0", true}, {"Chan Mode=force", "Chan Mode=0", false},
        {"Chan Mode=AUTO", "Chan Mode=1", false},   {"Chan Select=left", "Chan Select=0.5", false},
        {"Chan Select=Right", "Chan Select=1", false}, {"Chan Select=stereo", "Chan Select=0", false},
        {"Reduction=60%", "Reduction=0.6", true},   {"Gain=100 %", "Gain=1", true},
    };
    // The picture with no settings. Two equal pictures alone would also result if both spellings
    // were ignored, so settings that show on the panel must differ from this one too.
    const fs::path plain = dir / "plain.ppm";
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {plain.string()}).status, 0);
    for (const EquivalentSetting& setting : settings) {
        const fs::path spelled = dir / "spelled.ppm", number = dir / "number.ppm";
        const Outcome byWord = run(DVQ_SNAPSHOT_PATH, {"--set", setting.spelled, spelled.string()});
        ASSERT_EQ(byWord.status, 0) << setting.spelled << ": " << byWord.err;
        ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--set", setting.number, number.string()}).status, 0) << setting.number;
        EXPECT_EQ(contents(spelled), contents(number)) << setting.spelled;
        if (setting.shownOnPanel) {
            EXPECT_NE(contents(spelled), contents(plain)) << setting.spelled;
        }
    }
}

TEST_F(SnapshotCommandLine, RefusesValuesThePlugInCannotTake) {
    // Beyond values out of range or not finite, the list holds words the switch doesn't have, a
    // percentage for a switch, a value left empty and a name without "=".
    const char* const wrong[] = {
        "Reduction=1.5", "Reduction=-0.1", "Gain=nan",  "Gain=-nan",   "Boost=inf", "Boost=maybe",
        "Boost=2",       "Reduction=150%", "Boost=50%", "Reduction=x%", "Reduction=", "Boost",
    };
    // Nothing in this test creates the file beforehand, so if it exists after a run, the tool
    // wrote it in spite of refusing the setting.
    const fs::path picture = dir / "refused.ppm";
    for (const char* setting : wrong) {
        expectUsageError(run(DVQ_SNAPSHOT_PATH, {"--set", setting, picture.string()}), "dvq-snapshot", setting);
        EXPECT_FALSE(fs::exists(picture)) << setting;
    }
    const Outcome word = run(DVQ_SNAPSHOT_PATH, {"--set", "Boost=maybe", picture.string()});
    EXPECT_NE(word.err.find("Off, On"), std::string::npos) << "names the words it takes: " << word.err;
}

// A binary PPM's size and its RGB bytes; 0 x 0 when it is not one.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
};
Picture readPpm(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    file >> magic >> picture.width >> picture.height >> maximum;
    // Takes exactly the one whitespace byte that ends the header. From there on the bytes are read
    // without formatting, because >> would skip pixel bytes that happen to equal a space or
    // newline.
    file.get();
    picture.rgb.assign(std::istreambuf_iterator<char>(file), {});
    // The byte count must match the header exactly, so neither a cut-off file nor one with extra
    // bytes passes. A header with comment lines isn't understood and gives 0 x 0 as well.
    if (magic != "P6" || maximum != 255 || picture.rgb.size() != std::size_t(picture.width) * picture.height * 3)
        return {};
    return picture;
}

TEST_F(SnapshotCommandLine, UiScaleDrawsThePanelAtEachSizeHoweverItIsSpelled) {
    // Each row lists spellings of one scale and the size in pixels it must give. The panel is 226
    // x 300 at scale 1, so 1.5 gives 339 x 450.
    const struct {
        std::vector<std::string> spellings;
        int width, height;
    } sizes[] = {
        {{"1", "100", "100%", "1.0"}, 226, 300},
        {{"1.5", "150", "150%", " 150 % "}, 339, 450},
        {{"2", "200", "200%", "2.00"}, 452, 600},
        {{"3", "300", "300%", "3"}, 678, 900},
    };
    const fs::path plain = dir / "plain.ppm";
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {plain.string()}).status, 0);
    std::vector<std::string> drawn;
    for (const auto& size : sizes) {
        // Holds the picture of the row's first spelling, against which the other spellings are
        // compared byte for byte. The next row overwrites it, so its bytes are saved in drawn
        // first.
        const fs::path first = dir / "first.ppm";
        for (const std::string& spelling : size.spellings) {
            const fs::path picture = dir / "scaled.ppm";
            const Outcome outcome = run(DVQ_SNAPSHOT_PATH, {"--ui-scale", spelling, picture.string()});
            ASSERT_EQ(outcome.status, 0) << spelling << ": " << outcome.err;
            const Picture read = readPpm(picture);
            EXPECT_EQ(read.width, size.width) << spelling;
            EXPECT_EQ(read.height, size.height) << spelling;
            if (spelling == size.spellings.front())
                fs::copy_file(picture, first, fs::copy_options::overwrite_existing);
            else
                EXPECT_EQ(contents(picture), contents(first)) << spelling;
        }
        drawn.push_back(contents(first));
    }
    EXPECT_EQ(drawn[0], contents(plain)) << "1 is the panel's own size";

    // Only the four sizes are taken: 1.25 and 250 lie between or beyond them, and "1.5%" must not
    // pass for 150 %.
    const char* const wrong[] = {"1.25", "0", "4", "250", "1.5%", "x2", "", "nan", "-1"};
    for (const char* spelling : wrong) {
        const Outcome outcome = run(DVQ_SNAPSHOT_PATH, {"--ui-scale", spelling, plain.string()});
        expectUsageError(outcome, "dvq-snapshot", spelling);
        EXPECT_NE(outcome.err.find("1, 1.5, 2 or 3"), std::string::npos) << "names the sizes: " << outcome.err;
    }
}

TEST_F(SnapshotCommandLine, EnlargeRepeatsEveryPixelAndScaleIsItsOldSpelling) {
    // Starting from scale 1.5 shows that the two options multiply: 339 x 450 becomes 1017 x 1350.
    const fs::path plain = dir / "plain.ppm", enlarged = dir / "enlarged.ppm", old = dir / "old.ppm";
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--ui-scale", "1.5", plain.string()}).status, 0);
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--ui-scale", "1.5", "--enlarge", "3", enlarged.string()}).status, 0);
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--ui-scale", "1.5", "--scale", "3", old.string()}).status, 0);
    EXPECT_EQ(contents(enlarged), contents(old));
    const Picture small = readPpm(plain), large = readPpm(enlarged);
    // These stop the test on a mismatch because the loops below compute positions in the small
    // picture from the size of the large one and would otherwise read the wrong pixels or run past
    // its end.
    ASSERT_EQ(large.width, 3 * small.width);
    ASSERT_EQ(large.height, 3 * small.height);
    int differing = 0;
    // Integer division maps each large pixel to its source: x = 4, y = 7 comes from x = 1, y = 2.
    // Three bytes a pixel are compared, and the differences are counted so that a failure gives
    // one message and not one for every pixel.
    for (int y = 0; y < large.height; ++y)
        for (int x = 0; x < large.width; ++x)
            differing += large.rgb.compare(std::size_t(y * large.width + x) * 3, 3, small.rgb,
                                           std::size_t((y / 3) * small.width + x / 3) * 3, 3) != 0;
    EXPECT_EQ(differing, 0);
    // A PNG's size is in its header, big-endian, from byte 16.
    const fs::path png = dir / "enlarged.png";
    ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--enlarge", "2", png.string()}).status, 0);
    // The 24 bytes are the 8-byte signature, the first chunk's length and type with 4 bytes each,
    // then width and height with 4 each.
    const std::string header = contents(png).substr(0, 24);
    ASSERT_EQ(header.size(), 24u);
    // The cast to an unsigned byte has to come before widening, since char may be signed. The
    // width 452 is stored as 00 00 01 C4, and C4 taken as negative would fill the upper bits; done
    // this way it is 1 * 256 + 196.
    auto word = [&](std::size_t at) {
        return (unsigned(std::uint8_t(header[at])) << 24) | (unsigned(std::uint8_t(header[at + 1])) << 16) |
               (unsigned(std::uint8_t(header[at + 2])) << 8) | unsigned(std::uint8_t(header[at + 3]));
    };
    EXPECT_EQ(word(16), 452u);
    EXPECT_EQ(word(20), 600u);
    for (const char* option : {"--enlarge", "--scale"})
        for (const char* times : {"0", "9", "x"})
            expectUsageError(run(DVQ_SNAPSHOT_PATH, {option, times, plain.string()}), "dvq-snapshot",
                             std::string(option) + " " + times);
}

// The menu covers the panel from its corner, the point given rounded down
// to even pixels of the 100 % panel and moved as far as it must to stay on
// it, at every size; nothing else changes.
TEST_F(SnapshotCommandLine, MenuShowsTheSizeMenuWhereTheBackgroundWasRightClicked) {
    // left and top are the menu's expected corner in pixels of the 100 % panel, and halves is the
    // scale in half steps, so 3 stands for 1.5. The menu measures 76 x 70 there, so its corner can
    // go no further than 226 - 76 = 150 and 300 - 70 = 230. The point 225,299 is first rounded to
    // 224,298 and then moved to 150,230.
    const struct {
        const char* scale;
        const char* at;
        int left, top, halves;
    } cases[] = {
        {"1", "5,5", 4, 4, 2},       {"1", "225,299", 150, 230, 2}, {"1.5", "9,121", 8, 120, 3},
        {"2", "220,13", 150, 12, 4}, {"3", "31,111", 30, 110, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " at " + c.at);
        const fs::path plain = dir / "plain.ppm", menu = dir / "menu.ppm";
        ASSERT_EQ(run(DVQ_SNAPSHOT_PATH, {"--ui-scale", c.scale, plain.string()}).status, 0);
        const Outcome outcome = run(DVQ_SNAPSHOT_PATH, {"--ui-scale", c.scale, "--menu", c.at, menu.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const Picture without = readPpm(plain), with = readPpm(menu);
        ASSERT_EQ(with.width, without.width);
        // Turns a length on the 100 % panel into drawn pixels. Even corners keep this exact at
        // scale 1.5: 8 becomes 8 * 3 / 2 = 12, and the menu's 76 x 70 becomes 114 x 105.
        auto px = [&](int length) { return length * c.halves / 2; };
        int inside = 0, outside = 0;
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x) {
                const bool differs = with.rgb.compare(std::size_t(y * with.width + x) * 3, 3, without.rgb,
                                                      std::size_t(y * with.width + x) * 3, 3) != 0;
                const bool covered = x >= px(c.left) && x < px(c.left) + px(76) && y >= px(c.top) &&
                                     y < px(c.top) + px(70);
                (covered ? inside : outside) += differs;
            }
        // Only some difference is asked for inside, because pixels of the menu may happen to have
        // the panel's colour. Outside its rectangle not one pixel may change.
        EXPECT_GT(inside, 0) << "the menu shows";
        EXPECT_EQ(outside, 0) << "and nothing beyond it changes";
    }

    const fs::path picture = dir / "refused.ppm";
    // Arguments that must be refused, with a piece of the message expected for each. The second
    // argument is the point itself and labels failures, so each list needs at least two entries.
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } wrong[] = {
        {{"--menu", "113,66"}, "background only"},   // the Reduction knob
        {{"--menu", "190,250"}, "background only"},  // the Boost switch
        {{"--menu", "226,0"}, "0 to 225"},
        {{"--menu", "0,300"}, "0 to 225"},
        {{"--menu", "5"}, "X,Y"},
        {{"--menu", "5,5,5"}, "X,Y"},
        {{"--menu", "5,5", "--splash"}, "--splash"},
    };
    for (const auto& c : wrong) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(picture.string());
        const Outcome outcome = run(DVQ_SNAPSHOT_PATH, arguments);
        expectUsageError(outcome, "dvq-snapshot", c.arguments[1]);
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(picture)) << c.arguments[1];
    }
}

TEST_F(SnapshotCommandLine, HelpNamesEveryOptionAndScaleAsTheOldSpelling) {
    const Outcome help = run(DVQ_SNAPSHOT_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dvq-snapshot", 0), 0u) << help.out;
    for (const char* option : {"--ui-scale S", "--menu X,Y", "--enlarge N", "--splash", "--ticks N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The run of spaces is part of the match, so moving the column of descriptions in the help
    // text breaks this check.
    EXPECT_NE(help.out.find("--scale N          the old spelling of --enlarge"), std::string::npos) << help.out;
}

using ToolVersion = ToolTest;

TEST_F(ToolVersion, EveryToolPrintsItsNameAndTheProjectVersion) {
    // Pairs each binary with the name it must print. The whole of stdout is compared, so a tool
    // that adds anything to its name and version fails.
    const std::pair<const char*, const char*> tools[] = {
        {DVQ_PROBE_PATH, "dvq-probe"},         {DVQ_BENCH_PATH, "dvq-bench"},
        {DVQ_SNAPSHOT_PATH, "dvq-snapshot"},   {DVQ_BITCHECK_PATH, "dvq-bitcheck"},
        {DVQ_GRAPHICS_PATH, "dvq-graphics"},   {DVQ_DATAFLOW_BOUND_PATH, "dvq-dataflow-bound"},
    };
    for (const auto& [path, name] : tools) {
        const Outcome outcome = run(path, {"--version"});
        EXPECT_EQ(outcome.status, 0) << name;
        EXPECT_EQ(outcome.out, std::string(name) + " " + DVQ_PROJECT_VERSION + "\n");
        EXPECT_EQ(outcome.err, "") << name;
    }
}

}  // namespace
