// bench/run's command line: --help, refused options and where paths lead. Every case here must
// end before anything is built. Each also carries --dry-run, so that a script which forgot to
// stop prints its command and fails the case at once instead of building and benchmarking.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptRun.h"

namespace {
using Result = ScriptResult;

// Runs bench/run with the arguments from the folder `from` (see runScript: a run that would
// start the benchmark is cut off by the time limit and reads as a failure).
Result runBench(const std::string& from, const std::string& arguments)
{
    return runScript(from, "bench/run", arguments);
}

class BenchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vordelk-bench-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_F(BenchRun, HelpPrintsTheUsageAndEnds)
{
    for (const char* arguments : {"--help", "-h", "build --help", "--frames 5 --help"}) {
        const Result result = runBench(folder, std::string(arguments) + " --dry-run");
        EXPECT_EQ(result.code, 0) << arguments << "\n" << result.output;
        EXPECT_EQ(result.output.rfind("Usage: bench/run", 0), 0u) << arguments << "\n" << result.output;
        EXPECT_NE(result.output.find("--compare"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("command: "), std::string::npos) << result.output;
    }
}

struct Refused {
    const char* name;
    const char* arguments;
    const char* reason;
};

class BenchRunRefuses : public BenchRun, public ::testing::WithParamInterface<Refused> {};

TEST_P(BenchRunRefuses, WithTheReasonAndTheUsage)
{
    const Result result = runBench(folder, std::string(GetParam().arguments) + " --dry-run");
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_NE(result.output.find(std::string("bench/run: ") + GetParam().reason), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Usage: bench/run"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("command: "), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Table, BenchRunRefuses,
    ::testing::Values(
        Refused{"UnknownOption", "--frobnicate", "unknown option --frobnicate"},
        Refused{"UnknownOptionAfterBuildFolder", "build --fast", "unknown option --fast"},
        Refused{"ValueMissingAtTheEnd", "--frames", "--frames needs a value"},
        Refused{"ValueMissingBeforeAnotherOption", "--out --size 800x600", "--out needs a value"},
        Refused{"FramesNotANumber", "--pass-frames many", "--pass-frames takes a whole number"},
        Refused{"FramesZero", "--frames 0", "--frames takes a whole number"},
        Refused{"SizeWidthOnly", "--size 800", "--size takes WIDTHxHEIGHT"},
        Refused{"SizeWithTrailingText", "--size 800x600x2", "--size takes WIDTHxHEIGHT"},
        Refused{"TwoBuildFolders", "build other", "one build folder only"},
        Refused{"CompareOnePicture", "--compare before.png", "--compare needs BEFORE.png AFTER.png DIFF.png"},
        Refused{"CompareToleranceTooLarge", "--compare a.png b.png d.png 300", "the tolerance of --compare"},
        Refused{"CompareWithBenchmarkOptions", "--compare a.png b.png d.png --frames 3",
                "--compare takes no benchmark options"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// --dry-run shows what would run: the default build folder is the checkout's build/, and
// relative paths lead from the folder the command was run in, not from the build folder.
TEST_F(BenchRun, PathsAreRelativeToWhereItWasRun)
{
    const std::string build = std::string(VORDELK_SOURCE_DIR) + "/build";
    Result result = runBench(folder, "--out figures.json --pictures views --size 800x600 --dry-run");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "build folder: " + build + "\ncommand: " + build + "/vordelk_bench --out " + folder
                                 + "/figures.json --pictures " + folder + "/views --size 800x600\n");

    result = runBench(folder, "mine --dry-run");
    EXPECT_EQ(result.output, "build folder: " + folder + "/mine\ncommand: " + folder + "/mine/vordelk_bench --out "
                                 + folder + "/mine/bench.json\n");
}

TEST_F(BenchRun, CompareGoesToTheBinaryWithAbsolutePictures)
{
    const std::string build = std::string(VORDELK_SOURCE_DIR) + "/build";
    Result result = runBench(folder, "--compare before.png /elsewhere/after.png diff.png 4 --dry-run");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "build folder: " + build + "\ncommand: " + build + "/vordelk_bench --compare " + folder
                                 + "/before.png /elsewhere/after.png " + folder + "/diff.png 4\n");
}
}
