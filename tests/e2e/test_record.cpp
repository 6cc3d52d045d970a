// The day's record file in the built game, in a scratch data folder (XDG_DATA_HOME): a damaged
// record and a data folder that cannot be made each give their one ERROR line at start, and
// the game plays on and ends normally on Escape. The damaged file is kept beside the new one.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const std::vector<std::string> WINDOW = {"160", "120", "0"};

} // namespace

TEST(Record, ADamagedRecordIsMovedAsideWithOneLineAndTheGamePlays)
{
    if (!requireDisplay())
        return;
    const std::string dataHome = binaryPath("e2e-record-damaged");
    runCommand("rm -rf '" + dataHome + "' && mkdir -p '" + dataHome + "/vordelk'");
    std::ofstream(dataHome + "/vordelk/record.txt") << "VORDELK day record\nfastest win: soon\n";

    GameProcess game(WINDOW, {"XDG_DATA_HOME=" + dataHome});
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();
    EXPECT_EQ(errorLineCount(game.errors()), 1) << game.errors();
    EXPECT_NE(game.errors().find("ERROR in RecordFile: " + dataHome + "/vordelk/record.txt is damaged, moved aside to "),
              std::string::npos)
        << game.errors();
    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(runCommand("ls '" + dataHome + "/vordelk/' | grep -q '^record.txt.damaged-'"), 0);
    runCommand("rm -rf '" + dataHome + "'");
}

TEST(Record, NoDataFolderGivesOneLineAndTheGamePlays)
{
    if (!requireDisplay())
        return;
    // The data folder's place is taken by a plain file.
    const std::string blocked = binaryPath("e2e-record-blocked");
    runCommand("rm -rf '" + blocked + "'");
    std::ofstream(blocked) << "a file, not a folder\n";

    GameProcess game(WINDOW, {"XDG_DATA_HOME=" + blocked});
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();
    EXPECT_EQ(errorLineCount(game.errors()), 1) << game.errors();
    EXPECT_NE(game.errors().find("ERROR in RecordFile: data folder " + blocked + "/vordelk cannot be made or written"),
              std::string::npos)
        << game.errors();
    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    runCommand("rm -f '" + blocked + "'");
}

TEST(Record, EveryGameTheTestsStartKeepsItsRecordInAScratchFolder)
{
    if (!requireDisplay())
        return;
    // Without a word from the test, the game's data folder is the process's scratch folder: it
    // is made there, and the user's own is never looked at.
    GameProcess game(WINDOW);
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();
    struct stat info;
    EXPECT_EQ(stat((game.dataHome() + "/vordelk").c_str(), &info), 0) << game.dataHome();
    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
