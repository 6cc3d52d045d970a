// The day's record without GL: how won, eaten and starved days update it, its text form, and
// the record file in scratch folders (never the user's own data folder): kept between runs,
// written atomically, damaged or unreadable files moved aside, unwritable folders.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "game/DataFolder.h"
#include "game/DayRecord.h"
#include "game/RecordFile.h"

namespace {

DayRecord recordOf(bool hasWin, double fastestWin, int mostCarrots)
{
    DayRecord record;
    record.hasWin = hasWin;
    record.fastestWin = fastestWin;
    record.mostCarrots = mostCarrots;
    return record;
}

TEST(DayRecord, WonEatenAndStarvedDaysUpdateItAsTheyShould)
{
    struct Case {
        const char* name;
        DayRecord before;
        DayResult day;
        DayRecord after;
        bool newWin;
        bool newCarrots;
    };
    const Case cases[] = {
        {"first win ever", recordOf(false, 0, 4), {GameEndCause::WON, 48.5, 10}, recordOf(true, 48.5, 10), true, true},
        {"faster win", recordOf(true, 48.5, 12), {GameEndCause::WON, 41.0, 10}, recordOf(true, 41.0, 12), true, false},
        {"slower win", recordOf(true, 41.0, 12), {GameEndCause::WON, 50.0, 11}, recordOf(true, 41.0, 12), false, false},
        {"as fast is no new record", recordOf(true, 41.0, 12), {GameEndCause::WON, 41.0, 12}, recordOf(true, 41.0, 12),
         false, false},
        // The file keeps hundredths: a win as fast as the stored one to the hundredth is none,
        // a hundredth faster is one, and what is kept is what the file will hold.
        {"as fast at the stored precision", recordOf(true, 41.27, 12), {GameEndCause::WON, 41.2651, 12},
         recordOf(true, 41.27, 12), false, false},
        {"a hundredth faster", recordOf(true, 41.27, 12), {GameEndCause::WON, 41.2649, 12},
         recordOf(true, 41.26, 12), true, false},
        {"eaten with more carrots", recordOf(true, 41.0, 5), {GameEndCause::EATEN, 20.0, 7}, recordOf(true, 41.0, 7),
         false, true},
        {"eaten early is never a win", recordOf(false, 0, 0), {GameEndCause::EATEN, 3.0, 0}, recordOf(false, 0, 0),
         false, false},
        {"starved with fewer carrots", recordOf(true, 41.0, 12), {GameEndCause::STARVED, 59.02, 9},
         recordOf(true, 41.0, 12), false, false},
        {"starved with the most ever", recordOf(false, 0, 9), {GameEndCause::STARVED, 59.02, 11},
         recordOf(false, 0, 11), false, true},
    };
    for (const Case& c : cases) {
        DayRecord record = c.before;
        const RecordUpdate update = updateRecord(record, c.day);
        EXPECT_EQ(record, c.after) << c.name;
        EXPECT_EQ(update.fastestWin, c.newWin) << c.name;
        EXPECT_EQ(update.mostCarrots, c.newCarrots) << c.name;
    }
}

TEST(DayRecord, TextFormIsReadableAndReadsBack)
{
    EXPECT_EQ(formatRecord(recordOf(true, 41.27, 12)), "VORDELK day record\nfastest win: 41.27 s\nmost carrots: 12\n");
    EXPECT_EQ(formatRecord(recordOf(false, 0, 3)), "VORDELK day record\nfastest win: none\nmost carrots: 3\n");
    for (const DayRecord& record : {recordOf(true, 41.27, 12), recordOf(false, 0, 0), recordOf(true, 59.0, 0)}) {
        DayRecord read = recordOf(true, 1, 1);
        ASSERT_TRUE(parseRecord(formatRecord(record), read)) << formatRecord(record);
        EXPECT_EQ(read, record);
    }
    // A person's edit with Windows line ends and blank lines still reads.
    DayRecord read;
    ASSERT_TRUE(parseRecord("VORDELK day record\r\n\r\nfastest win: 39.5 s\r\nmost carrots: 14\r\n", read));
    EXPECT_EQ(read, recordOf(true, 39.5, 14));
}

TEST(DayRecord, DamagedTextsAreRefusedAndLeaveTheRecordAlone)
{
    const char* damaged[] = {
        "",
        "VORDELK day record\n",
        "VORDELK day record\nfastest win: none\n",
        "VORDELK day record\nfastest win: 41.27 s\nmost carrots: 12\nmost carrots: 13\n",
        "vordelk day record\nfastest win: 41.27 s\nmost carrots: 12\n",
        "VORDELK day record\nfastest win: 41.27\nmost carrots: 12\n",
        "VORDELK day record\nfastest win: -4 s\nmost carrots: 12\n",
        "VORDELK day record\nfastest win: fast s\nmost carrots: 12\n",
        "VORDELK day record\nfastest win: nan s\nmost carrots: 12\n",
        "VORDELK day record\nfastest win: 41.27 s\nmost carrots: -1\n",
        "VORDELK day record\nfastest win: 41.27 s\nmost carrots: 12 carrots\n",
        "VORDELK day record\nfastest win: 41.27 s\nmost carrots: 99999999999\n",
        "VORDELK day record\nmost carrots: 12\nfastest win: 41.27 s\n",
        "\x89PNG\r\n\x1a\n\x00\x00",
    };
    for (const char* text : damaged) {
        DayRecord record = recordOf(true, 30.0, 8);
        EXPECT_FALSE(parseRecord(text, record)) << text;
        EXPECT_EQ(record, recordOf(true, 30.0, 8)) << text;
    }
}

TEST(DayRecord, EndScreenWords)
{
    EXPECT_EQ(recordLine(recordOf(true, 41.27, 12)), "record: fastest win 41.3 s, most carrots 12");
    EXPECT_EQ(recordLine(recordOf(false, 0, 7)), "record: no win yet, most carrots 7");
    EXPECT_EQ(newRecordLine(RecordUpdate()), "");
    EXPECT_EQ(newRecordLine({true, false}), "NEW RECORD: fastest win!");
    EXPECT_EQ(newRecordLine({false, true}), "NEW RECORD: most carrots!");
    EXPECT_EQ(newRecordLine({true, true}), "NEW RECORDS: fastest win and most carrots!");
}

// ---- the file ----

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A fresh scratch folder under the build directory, removed with its contents afterwards.
class RecordFileTest : public testing::Test {
protected:
    RecordFileTest()
        : scratch(binaryPath("scratch-record-" + std::to_string(getpid()) + "-"
                             + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::system(("chmod -R u+rwx '" + scratch + "' 2>/dev/null; rm -rf '" + scratch + "'").c_str());
        mkdir(scratch.c_str(), 0755);
        folder = scratch + "/share/vordelk";
    }
    ~RecordFileTest() override
    {
        std::system(("chmod -R u+rwx '" + scratch + "' 2>/dev/null; rm -rf '" + scratch + "'").c_str());
    }
    // Opens a record file on the folder and returns what it wrote to standard error.
    std::string openCapturingErrors(RecordFile& file, const std::string& where)
    {
        testing::internal::CaptureStderr();
        file.open(where);
        return testing::internal::GetCapturedStderr();
    }
    std::string scratch;
    std::string folder;
};

TEST_F(RecordFileTest, KeptBetweenRunsInAFolderMadeForIt)
{
    {
        RecordFile first;
        EXPECT_EQ(openCapturingErrors(first, folder), "");   // no file yet is no error
        ASSERT_TRUE(first.keeping());
        EXPECT_EQ(first.record(), DayRecord());
        const RecordUpdate update = first.keepDay({GameEndCause::WON, 44.5, 10});
        EXPECT_TRUE(update.fastestWin && update.mostCarrots);
        EXPECT_EQ(readFile(folder + "/record.txt"), formatRecord(recordOf(true, 44.5, 10)));
    }
    RecordFile second;
    EXPECT_EQ(openCapturingErrors(second, folder), "");
    EXPECT_EQ(second.record(), recordOf(true, 44.5, 10));
    // A day is kept once: the end screen's frames after it change nothing.
    EXPECT_TRUE(second.keepDay({GameEndCause::STARVED, 59.1, 11}).mostCarrots);
    EXPECT_TRUE(second.lastUpdate().mostCarrots);
    EXPECT_FALSE(second.keepDay({GameEndCause::WON, 30.0, 20}).fastestWin);
    EXPECT_EQ(second.record(), recordOf(true, 44.5, 11));
    // The next day forgets what the last one broke.
    second.startDay();
    EXPECT_FALSE(second.lastUpdate().any());
    // Only the record itself is left in the folder: no temporary files.
    EXPECT_EQ(folderEntries(folder, "").size(), 3u);   // ".", "..", "record.txt"
}

TEST_F(RecordFileTest, ADayThatBreaksNothingDoesNotWrite)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    file.keepDay({GameEndCause::WON, 40.0, 12});
    const std::string path = folder + "/record.txt";
    writeFile(path, "VORDELK day record\nfastest win: 40.00 s\nmost carrots: 12\n# by hand\n");
    file.startDay();
    EXPECT_FALSE(file.keepDay({GameEndCause::EATEN, 10.0, 2}).any());
    EXPECT_NE(readFile(path).find("# by hand"), std::string::npos);
}

bool crashBeforeRename(const std::string&)
{
    std::_Exit(7);
}

bool failBeforeRename(const std::string&)
{
    return false;
}

TEST_F(RecordFileTest, ACrashBetweenWritingAndRenamingLeavesTheOldRecordWhole)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    file.keepDay({GameEndCause::WON, 50.0, 10});
    const std::string path = folder + "/record.txt";
    const std::string old = readFile(path);
    ASSERT_EQ(old, formatRecord(recordOf(true, 50.0, 10)));

    // The process dies after the new record is written and flushed, before its rename.
    file.startDay();
    file.beforeRename = crashBeforeRename;
    // Forked where it stands (not re-run from the start), so the child writes in this folder.
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(file.keepDay({GameEndCause::WON, 35.0, 14}), testing::ExitedWithCode(7), "");
    EXPECT_EQ(readFile(path), old);
    // The new one was whole beside it, under its temporary name.
    const std::vector<std::string> temporaries = folderEntries(folder, "record.txt.new-");
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(readFile(folder + "/" + temporaries[0]), formatRecord(recordOf(true, 35.0, 14)));

    // The next run reads the old record, with no error.
    RecordFile next;
    EXPECT_EQ(openCapturingErrors(next, folder), "");
    EXPECT_EQ(next.record(), recordOf(true, 50.0, 10));

    // The same failure inside this process: the old file stays too.
    next.beforeRename = failBeforeRename;
    next.keepDay({GameEndCause::WON, 20.0, 16});
    EXPECT_EQ(readFile(path), old);
}

// What the save asks of the system, in order, with the file or folder each call was about (by
// its inode: the temporary file's name is made up as it goes).
struct SaveCall {
    std::string what;   // "write", "flush", "rename"
    ino_t node;         // the file written or flushed, the file renamed, or the folder flushed
    bool folder;        // the call was about a folder
    bool operator==(const SaveCall& o) const { return what == o.what && node == o.node && folder == o.folder; }
};
std::vector<SaveCall> saveCalls;
int failingFlushError = 0;   // when set, a flush of a file fails with this errno

SaveCall callOn(const std::string& what, int file)
{
    struct stat info;
    fstat(file, &info);
    return {what, info.st_ino, S_ISDIR(info.st_mode)};
}

ssize_t loggedWrite(int file, const void* data, size_t size)
{
    if (saveCalls.empty() || !(saveCalls.back() == callOn("write", file)))
        saveCalls.push_back(callOn("write", file));   // a write in several parts is one write
    return ::write(file, data, size);
}

int loggedFsync(int file)
{
    saveCalls.push_back(callOn("flush", file));
    if (failingFlushError != 0 && !saveCalls.back().folder) {
        errno = failingFlushError;
        return -1;
    }
    return ::fsync(file);
}

int loggedRename(const char* from, const char* to)
{
    struct stat info;
    stat(from, &info);
    saveCalls.push_back({"rename", info.st_ino, S_ISDIR(info.st_mode)});
    return std::rename(from, to);
}

std::string describe(const std::vector<SaveCall>& calls)
{
    std::ostringstream text;
    for (const SaveCall& call : calls)
        text << call.what << (call.folder ? " folder " : " file ") << call.node << "; ";
    return text.str();
}

// A record on the disk: the new file is written, flushed to the disk, renamed over the old
// record, and the folder flushed, in that order; the record then is the very file written.
TEST_F(RecordFileTest, ASaveWritesFlushesRenamesAndFlushesTheFolderInThatOrder)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    file.calls = {loggedWrite, loggedFsync, loggedRename};
    struct stat folderInfo;
    ASSERT_EQ(stat(folder.c_str(), &folderInfo), 0);
    for (const DayResult& day : {DayResult{GameEndCause::WON, 50.0, 10}, DayResult{GameEndCause::WON, 42.0, 11}}) {
        SCOPED_TRACE(day.time);
        saveCalls.clear();
        file.startDay();
        ASSERT_TRUE(file.keepDay(day).fastestWin);
        struct stat recordInfo;
        ASSERT_EQ(stat((folder + "/record.txt").c_str(), &recordInfo), 0);
        const std::vector<SaveCall> expected = {{"write", recordInfo.st_ino, false},
                                                {"flush", recordInfo.st_ino, false},
                                                {"rename", recordInfo.st_ino, false},
                                                {"flush", folderInfo.st_ino, true}};
        EXPECT_TRUE(saveCalls == expected) << describe(saveCalls);
        EXPECT_EQ(readFile(folder + "/record.txt"), formatRecord(recordOf(true, day.time, day.carrots)));
    }
    // A day that breaks nothing asks nothing of the system.
    saveCalls.clear();
    file.startDay();
    EXPECT_FALSE(file.keepDay({GameEndCause::EATEN, 12.0, 1}).any());
    EXPECT_TRUE(saveCalls.empty());
}

// A new record that cannot be put on the disk never takes the record's name: the old record
// stays, the new file goes, and one ERROR line says why.
TEST_F(RecordFileTest, AFlushThatFailsLeavesTheOldRecordAndSaysSo)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    file.keepDay({GameEndCause::WON, 50.0, 10});
    const std::string path = folder + "/record.txt";
    const std::string old = readFile(path);
    file.calls = {loggedWrite, loggedFsync, loggedRename};
    saveCalls.clear();
    failingFlushError = EIO;
    file.startDay();
    testing::internal::CaptureStderr();
    file.keepDay({GameEndCause::WON, 35.0, 14});
    const std::string errors = testing::internal::GetCapturedStderr();
    failingFlushError = 0;
    EXPECT_EQ(errorLineCount(errors), 1) << errors;
    EXPECT_NE(errors.find(std::strerror(EIO)), std::string::npos) << errors;
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(folderEntries(folder, "record.txt.new-").empty());
    for (const SaveCall& call : saveCalls)
        EXPECT_NE(call.what, "rename");
}

TEST_F(RecordFileTest, DamagedEmptyAndUnreadableFilesGiveOneLineAndAreMovedAside)
{
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
        const char* words;   // in the ERROR line
    };
    const Case cases[] = {
        {"damaged", [](const std::string& path) { writeFile(path, "VORDELK day record\nfastest win: 4x s\n"); }, "is damaged"},
        {"empty", [](const std::string& path) { writeFile(path, ""); }, "is empty"},
        {"random bytes", [](const std::string& path) { writeFile(path, std::string("\x00\xff\x13garbage\n", 11)); },
         "is damaged"},
        // A folder in the file's place cannot be read as a file (root reads any file, so a
        // folder is the unreadable file every user meets alike).
        {"unreadable", [](const std::string& path) { mkdir(path.c_str(), 0755); }, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + folder + "'").c_str());
        RecordFile setUp;
        openCapturingErrors(setUp, folder);
        const std::string path = folder + "/record.txt";
        c.damage(path);
        const std::string damagedBytes = readFile(path);

        RecordFile file;
        const std::string errors = openCapturingErrors(file, folder);
        EXPECT_EQ(errorLineCount(errors), 1) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(c.words), std::string::npos) << errors;
        // Kept under a name of its own; no record; the game keeps records from here.
        EXPECT_FALSE(exists(path));
        const std::vector<std::string> aside = folderEntries(folder, "record.txt.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(errors.find(aside[0]), std::string::npos) << errors;
        EXPECT_EQ(readFile(folder + "/" + aside[0]), damagedBytes);
        EXPECT_EQ(file.record(), DayRecord());
        EXPECT_TRUE(file.keeping());
        EXPECT_TRUE(file.keepDay({GameEndCause::STARVED, 59.1, 3}).mostCarrots);
        EXPECT_EQ(readFile(path), formatRecord(recordOf(false, 0, 3)));
    }
}

TEST_F(RecordFileTest, ASecondDamagedFileNeverOverwritesTheFirstMovedAside)
{
    const std::string path = folder + "/record.txt";
    RecordFile setUp;
    openCapturingErrors(setUp, folder);
    writeFile(path, "first damage");
    RecordFile first;
    openCapturingErrors(first, folder);
    writeFile(path, "second damage");   // within the same second: the same time stamp
    RecordFile second;
    openCapturingErrors(second, folder);
    const std::vector<std::string> aside = folderEntries(folder, "record.txt.damaged-");
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {readFile(folder + "/" + aside[0]), readFile(folder + "/" + aside[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(RecordFileTest, NoWritableDataFolderGivesOneLineAndNoRecordsAreKept)
{
    // A regular file where a folder should be; a folder in a file system nobody writes in;
    // and, for a user other than root, a read-only folder.
    writeFile(scratch + "/plain-file", "not a folder");
    std::vector<std::string> folders = {scratch + "/plain-file/vordelk", "/proc/vordelk-no-such-folder/vordelk"};
    if (geteuid() != 0) {
        mkdir((scratch + "/read-only").c_str(), 0555);
        folders.push_back(scratch + "/read-only/vordelk");
        mkdir((scratch + "/read-only-data").c_str(), 0555);
        folders.push_back(scratch + "/read-only-data");
    }
    folders.push_back("");   // neither XDG_DATA_HOME nor HOME
    for (const std::string& where : folders) {
        SCOPED_TRACE(where);
        RecordFile file;
        const std::string errors = openCapturingErrors(file, where);
        EXPECT_EQ(errorLineCount(errors), 1) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(file.keeping());
        // The day still ends, and nothing is written or said.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.keepDay({GameEndCause::WON, 30.0, 12}).any());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(RecordFolder, FollowsXdgDataHomeThenHome)
{
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string data = savedData ? savedData : "";
    const std::string home = savedHome ? savedHome : "";

    setenv("XDG_DATA_HOME", "/scratch/data", 1);
    setenv("HOME", "/scratch/home", 1);
    EXPECT_EQ(RecordFile::defaultFolder(), "/scratch/data/vordelk");
    setenv("XDG_DATA_HOME", "relative/data", 1);   // not absolute: ignored
    EXPECT_EQ(RecordFile::defaultFolder(), "/scratch/home/.local/share/vordelk");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(RecordFile::defaultFolder(), "/scratch/home/.local/share/vordelk");
    unsetenv("HOME");
    EXPECT_EQ(RecordFile::defaultFolder(), "");

    if (savedData) setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

} // namespace

// ---- two runs, signals and what a crash left ----

// Two runs of the game at once in one data folder: each reads the record at its start, and
// each keeps a day later. The second to save re-reads the file first, so the first's record
// is not lost, and its own day is judged against both.
TEST_F(RecordFileTest, TwoRunsAtOnceKeepEachOthersRecords)
{
    RecordFile first;
    RecordFile second;
    openCapturingErrors(first, folder);
    openCapturingErrors(second, folder);
    EXPECT_TRUE(first.keepDay({GameEndCause::WON, 45.0, 10}).fastestWin);
    // The second run knew no win: its starved day with more carrots keeps the first's win.
    EXPECT_TRUE(second.keepDay({GameEndCause::STARVED, 59.2, 13}).mostCarrots);
    EXPECT_EQ(readFile(folder + "/record.txt"), formatRecord(recordOf(true, 45.0, 13)));
    EXPECT_EQ(second.record(), recordOf(true, 45.0, 13));
    // And a win slower than the first run's is no record of the second's, though it beat
    // what the second read at its start.
    second.startDay();
    EXPECT_FALSE(second.keepDay({GameEndCause::WON, 50.0, 10}).fastestWin);
    EXPECT_EQ(readFile(folder + "/record.txt"), formatRecord(recordOf(true, 45.0, 13)));
}

// While another run holds the folder (between its re-read and its rename), a save waits.
TEST_F(RecordFileTest, ASaveWaitsWhileAnotherRunHoldsTheFolder)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    const std::string path = folder + "/record.txt";
    // The child starts its save once this process holds the folder (a lock taken before the
    // fork would be the child's too).
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1)
            std::_Exit(4);
        file.keepDay({GameEndCause::WON, 40.0, 10});
        std::_Exit(exists(path) ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    close(go[0]);
    {
        const FolderLock other(folder);
        ASSERT_TRUE(other.held());
        ASSERT_EQ(write(go[1], "g", 1), 1);
        // The child cannot get past the lock while this process holds it.
        usleep(300000);
        EXPECT_FALSE(exists(path)) << "saved while the folder was held";
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the save did not wait";
    }
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(path), formatRecord(recordOf(true, 40.0, 10)));
}

int interruptedReads = 0;
// A read that a signal interrupts before any byte came, the first two times; then the system's.
ssize_t interruptedRead(int file, void* data, size_t size)
{
    if (interruptedReads < 2) {
        ++interruptedReads;
        errno = EINTR;
        return -1;
    }
    return ::read(file, data, size);
}

TEST_F(RecordFileTest, AReadInterruptedByASignalIsTriedAgainNotTakenForDamage)
{
    {
        RecordFile setUp;
        openCapturingErrors(setUp, folder);
        setUp.keepDay({GameEndCause::WON, 44.5, 10});
    }
    RecordFile file;
    file.calls.read = interruptedRead;
    interruptedReads = 0;
    EXPECT_EQ(openCapturingErrors(file, folder), "");
    EXPECT_EQ(interruptedReads, 2);
    EXPECT_EQ(file.record(), recordOf(true, 44.5, 10));
    EXPECT_TRUE(folderEntries(folder, "record.txt.damaged-").empty());
}

TEST_F(RecordFileTest, WhatACrashedSaveLeftIsRemovedAtTheNextStart)
{
    RecordFile file;
    openCapturingErrors(file, folder);
    file.keepDay({GameEndCause::WON, 50.0, 10});
    file.startDay();
    file.beforeRename = failBeforeRename;
    file.keepDay({GameEndCause::WON, 35.0, 14});
    ASSERT_EQ(folderEntries(folder, "record.txt.new-").size(), 1u);
    // A file of the player's own that only looks alike stays.
    writeFile(folder + "/record.txt.new-mine.txt", "mine");

    RecordFile next;
    EXPECT_EQ(openCapturingErrors(next, folder), "");
    EXPECT_EQ(next.record(), recordOf(true, 50.0, 10));
    EXPECT_EQ(folderEntries(folder, "record.txt.new-"), std::vector<std::string>{"record.txt.new-mine.txt"});
}
