// bench/run's command line: --help, refused options and where paths lead. Every case here must
// end before anything is built. Each also carries --dry-run, so that a script which forgot to
// stop prints its command and fails the case at once instead of building and benchmarking.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {
struct Result {
    int code = -1;
    std::string output;   // standard output and standard error, in that order
};

std::string readFile(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

// Runs bench/run with the arguments from the folder `from`, with a time limit: a run that
// would start the benchmark is cut off and reads as a failure.
Result runBench(const std::string& from, const std::string& arguments)
{
    const std::string out = from + "/out.txt";
    const std::string command = "cd '" + from + "' && timeout 20 '" VORDELK_SOURCE_DIR "/bench/run' " + arguments
                                + " >'" + out + "' 2>'" + from + "/err.txt' </dev/null";
    const int status = std::system(command.c_str());
    Result result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile(out) + readFile(from + "/err.txt");
    return result;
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
