// bench/side-by-side's command line: --help, refused options, and the plan --dry-run prints (the
// folders, and the driver's threads that follow from the cores). Every case must end before a
// display or a game is started, so each also carries --dry-run: a script that forgot to stop
// prints its plan and fails the case at once instead of running the games.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ScriptRun.h"

namespace {
using Result = ScriptResult;

// Runs bench/side-by-side with the arguments and --dry-run from the folder `from` (see
// runScript: a run that would start the games is cut off by the time limit and reads as a failure).
Result runSideBySide(const std::string& from, const std::string& arguments)
{
    return runScript(from, "bench/side-by-side", arguments + " --dry-run");
}

class SideBySide : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vordelk-side-by-side-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_F(SideBySide, HelpPrintsTheUsageAndEnds)
{
    for (const char* arguments : {"--help", "-h", "--cores 0,1 --help"}) {
        const Result result = runSideBySide(folder, arguments);
        EXPECT_EQ(result.code, 0) << arguments << "\n" << result.output;
        EXPECT_EQ(result.output.rfind("Usage: bench/side-by-side", 0), 0u) << arguments << "\n" << result.output;
        EXPECT_NE(result.output.find("extremetuxracer"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("build folder: "), std::string::npos) << result.output;
    }
}

struct Refused {
    const char* name;
    const char* arguments;
    const char* reason;
};

class SideBySideRefuses : public SideBySide, public ::testing::WithParamInterface<Refused> {};

TEST_P(SideBySideRefuses, WithTheReasonAndTheUsage)
{
    const Result result = runSideBySide(folder, GetParam().arguments);
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_NE(result.output.find(std::string("bench/side-by-side: ") + GetParam().reason), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Usage: bench/side-by-side"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("build folder: "), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Table, SideBySideRefuses,
    ::testing::Values(
        Refused{"UnknownOption", "--frames 30", "unknown option --frames"},
        Refused{"ValueMissingBeforeAnotherOption", "--cores --rounds 2", "--cores needs a value"},
        Refused{"SecondsPastTheEaglesDive", "--seconds 13", "--seconds takes a whole number of seconds from 1 to 12"},
        Refused{"SecondsZero", "--seconds 0", "--seconds takes a whole number of seconds from 1 to 12"},
        Refused{"RoundsNotANumber", "--rounds two", "--rounds takes a whole number above 0"},
        Refused{"CoresWithAnOpenRange", "--cores 4-", "--cores takes a core list"},
        Refused{"CoresWithSpaces", "--cores '0, 1'", "--cores takes a core list"},
        Refused{"ThreadsZero", "--threads 0", "--threads takes a whole number above 0"},
        Refused{"TwoBuildFolders", "build other", "one build folder only"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The driver's threads default to the number of cores the list names; --threads wins; without
// --cores the driver chooses. Relative folders lead from where the script was run.
TEST_F(SideBySide, DryRunPrintsThePlan)
{
    const std::string build = std::string(VORDELK_SOURCE_DIR) + "/build";
    struct Plan {
        const char* arguments;
        const char* cores;
    } plans[] = {
        {"--cores 4-13", "cores: 4-13; LP_NUM_THREADS: 10;"},
        {"--cores 0,1", "cores: 0,1; LP_NUM_THREADS: 2;"},
        {"--cores 0,8-9,14", "cores: 0,8-9,14; LP_NUM_THREADS: 4;"},
        {"--cores 4-13 --threads 3", "cores: 4-13; LP_NUM_THREADS: 3;"},
        {"", "cores: all; LP_NUM_THREADS: unset;"},
    };
    for (const Plan& plan : plans) {
        const Result result = runSideBySide(folder, plan.arguments);
        EXPECT_EQ(result.code, 0) << plan.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(plan.cores), std::string::npos) << plan.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find("build folder: " + build + "\noutput folder: " + build + "/side-by-side\n"),
                  std::string::npos)
            << result.output;
    }

    const Result result = runSideBySide(folder, "mine --out figures --seconds 5 --rounds 3");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "build folder: " + folder + "/mine\noutput folder: " + folder
                                 + "/figures\ncores: all; LP_NUM_THREADS: unset; spell 5 s; 3 rounds; settle 12 s\n");
}
}
