// The player's settings without GL: their defaults, the file's text read and written, every
// range and step, unknown keys and damaged files, the file in scratch config folders (never the
// user's own) with its failures, the command line's window over the file, and the options over
// the paused game driven through their actions and the key callback.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "app/Input.h"
#include "app/Options.h"
#include "game/Settings.h"
#include "game/SettingsFile.h"
#include "globals.h"

namespace {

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

int countLines(const std::string& text, const std::string& start)
{
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

TEST(Settings, DefaultsAreTheGamesOwn)
{
    const Settings s;
    EXPECT_EQ(s.masterVolume, 100);
    EXPECT_EQ(s.effectsVolume, 100);
    EXPECT_EQ(s.ambienceVolume, 100);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.mouseSensitivity, 1.0f);
    EXPECT_FALSE(s.invertMouse);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.windowWidth, 1280);
    EXPECT_EQ(s.windowHeight, 768);
    EXPECT_TRUE(s.adaptiveQuality);
    EXPECT_EQ(s.shadows, ShadowMode::PCF);
    EXPECT_TRUE(s.ambientOcclusion);
    EXPECT_TRUE(s.cameraFollows);
    // W/S/A/D with the arrows beside them, Shift, F, P.
    const std::pair<KeyAction, KeyBinding> keys[] = {
        {KeyAction::WALK_FORWARD, {{{GLFW_KEY_W, GLFW_KEY_UP}}}},   {KeyAction::WALK_BACK, {{{GLFW_KEY_S, GLFW_KEY_DOWN}}}},
        {KeyAction::TURN_LEFT, {{{GLFW_KEY_A, GLFW_KEY_LEFT}}}},    {KeyAction::TURN_RIGHT, {{{GLFW_KEY_D, GLFW_KEY_RIGHT}}}},
        {KeyAction::SPRINT, {{{GLFW_KEY_LEFT_SHIFT, 0}}}},         {KeyAction::SPRAY, {{{GLFW_KEY_F, 0}}}},
        {KeyAction::PAUSE, {{{GLFW_KEY_P, 0}}}},
    };
    for (const auto& [action, binding] : keys)
        EXPECT_TRUE(s.keys[static_cast<size_t>(action)] == binding) << actionName(action);
}

TEST(Settings, TheFilesTextReadsBackAsItWasWritten)
{
    Settings changed;
    changed.masterVolume = 80;
    changed.effectsVolume = 0;
    changed.ambienceVolume = 30;
    changed.sound = false;
    changed.mouseSensitivity = 0.25f;
    changed.invertMouse = true;
    changed.fullScreen = false;
    changed.windowWidth = 800;
    changed.windowHeight = 600;
    changed.adaptiveQuality = false;
    changed.shadows = ShadowMode::VSM;
    changed.ambientOcclusion = false;
    changed.cameraFollows = false;
    bindKey(changed, KeyAction::SPRAY, GLFW_KEY_SPACE);
    changed.keys[static_cast<size_t>(KeyAction::WALK_FORWARD)].keys = {{GLFW_KEY_I, 0}};
    for (const Settings& written : {Settings(), changed}) {
        const std::string text = formatSettings(written);
        Settings read;
        if (written == read)
            read = changed;   // every line must reach its setting
        std::vector<std::string> ignored;
        ASSERT_TRUE(parseSettings(text, read, ignored)) << text;
        EXPECT_TRUE(ignored.empty()) << ignored.front();
        EXPECT_TRUE(read == written) << text;
    }
    const std::string text = formatSettings(changed);
    for (const char* line : {"master volume = 80\n", "mouse sensitivity = 0.25\n", "invert mouse = on\n",
                             "shadows = vsm\n", "camera = stays\n", "key spray = Space\n", "key walk forward = I\n",
                             "key walk back = S, Down\n", "key sprint = Left Shift\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// One line of a file over the defaults: what it sets, or that it is left out with a line.
TEST(Settings, EveryValueInRangeIsTakenAndEveryOtherLeftOutWithALine)
{
    struct Case {
        const char* line;
        bool taken;
        bool (*check)(const Settings& s);
    };
    const Case cases[] = {
        {"master volume = 0", true, [](const Settings& s) { return s.masterVolume == 0; }},
        {"master volume = 70", true, [](const Settings& s) { return s.masterVolume == 70; }},
        {"effects volume = 100", true, [](const Settings& s) { return s.effectsVolume == 100; }},
        {"ambience volume = 10", true, [](const Settings& s) { return s.ambienceVolume == 10; }},
        {"master volume = 110", false, nullptr},
        {"master volume = 75", false, nullptr},   // off the steps of 10
        {"master volume = -10", false, nullptr},
        {"master volume = loud", false, nullptr},
        {"sound = off", true, [](const Settings& s) { return !s.sound; }},
        {"sound = maybe", false, nullptr},
        {"mouse sensitivity = 0.25", true, [](const Settings& s) { return s.mouseSensitivity == 0.25f; }},
        {"mouse sensitivity = 4", true, [](const Settings& s) { return s.mouseSensitivity == 4.0f; }},
        {"mouse sensitivity = 1.1", true, [](const Settings& s) { return s.mouseSensitivity == 1.1f; }},
        {"mouse sensitivity = 0.2", false, nullptr},
        {"mouse sensitivity = 4.5", false, nullptr},
        {"mouse sensitivity = nan", false, nullptr},
        {"invert mouse = yes", true, [](const Settings& s) { return s.invertMouse; }},
        {"full screen = 0", true, [](const Settings& s) { return !s.fullScreen; }},
        {"window width = 200", true, [](const Settings& s) { return s.windowWidth == 200; }},
        {"window height = 16384", true, [](const Settings& s) { return s.windowHeight == 16384; }},
        {"window width = 199", false, nullptr},
        {"window height = 16385", false, nullptr},
        {"adaptive quality = off", true, [](const Settings& s) { return !s.adaptiveQuality; }},
        {"shadows = OFF", true, [](const Settings& s) { return s.shadows == ShadowMode::OFF; }},
        {"shadows = soft", false, nullptr},
        {"ambient occlusion = false", true, [](const Settings& s) { return !s.ambientOcclusion; }},
        {"camera = stays", true, [](const Settings& s) { return !s.cameraFollows; }},
        {"camera = behind", false, nullptr},
        {"key spray = space", true,
         [](const Settings& s) { return s.keys[static_cast<size_t>(KeyAction::SPRAY)].keys[0] == GLFW_KEY_SPACE; }},
        {"key walk forward = I, Page Up", true,
         [](const Settings& s) {
             return s.keys[0].keys[0] == GLFW_KEY_I && s.keys[0].keys[1] == GLFW_KEY_PAGE_UP;
         }},
        {"key pause = Q, E, R", false, nullptr},   // two at most
        {"key pause = Hyper", false, nullptr},
        {"key pause =", false, nullptr},
        {"key jump = J", false, nullptr},
        {"volume = 50", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Settings s;
        std::vector<std::string> ignored;
        ASSERT_TRUE(parseSettings(std::string("# a comment\n\n") + c.line + "\n", s, ignored));
        if (c.taken) {
            EXPECT_TRUE(ignored.empty());
            EXPECT_TRUE(c.check(s));
        } else {
            ASSERT_EQ(ignored.size(), 1u);
            // The line names the key (and the line's number), and nothing changed.
            const std::string key = std::string(c.line).substr(0, std::string(c.line).find(" ="));
            EXPECT_NE(ignored[0].find(key), std::string::npos) << ignored[0];
            EXPECT_NE(ignored[0].find("line 3"), std::string::npos) << ignored[0];
            EXPECT_TRUE(s == Settings()) << ignored[0];
        }
    }
    // The good lines of a file with bad ones are taken all the same.
    Settings s;
    std::vector<std::string> ignored;
    ASSERT_TRUE(parseSettings("master volume = 40\nfoo = bar\r\n  invert mouse  =  on  \nmaster volume = 300\n", s,
                              ignored));
    EXPECT_EQ(s.masterVolume, 40);
    EXPECT_TRUE(s.invertMouse);
    EXPECT_EQ(ignored.size(), 2u);
}

TEST(Settings, TextsThatAreNoSettingsFileLeaveTheSettingsAlone)
{
    const std::string damaged[] = {
        "master volume 80\n",
        "= 80\n",
        "master volume = 80\nthis is not a setting\n",
        std::string("\x89PNG\r\n\x1a\n\x00\x00", 10),
        std::string("master volume = 80\n\x00", 20),
    };
    for (const std::string& text : damaged) {
        Settings s;
        s.masterVolume = 30;
        std::vector<std::string> ignored;
        EXPECT_FALSE(parseSettings(text, s, ignored)) << text;
        EXPECT_EQ(s.masterVolume, 30) << text;
        EXPECT_TRUE(ignored.empty()) << text;
    }
}

TEST(Settings, EveryLineStepsWithinItsRange)
{
    // The volumes: steps of 10 from 0 to 100, stopping at both ends; Enter leaves them.
    for (OptionLine line : {OptionLine::MASTER_VOLUME, OptionLine::EFFECTS_VOLUME, OptionLine::AMBIENCE_VOLUME}) {
        Settings s;
        const int l = static_cast<int>(line);
        std::vector<std::string> seen;
        for (int i = 0; i < 12; ++i) {
            seen.push_back(optionText(s, l));
            changeOption(s, l, -1);
        }
        EXPECT_EQ(seen[0].substr(seen[0].find(':')), ": 100 %");
        EXPECT_EQ(seen[10].substr(seen[10].find(':')), ": 0 %");
        EXPECT_EQ(seen[11], seen[10]);
        EXPECT_FALSE(changeOption(s, l, -1));
        EXPECT_FALSE(changeOption(s, l, 0));
        EXPECT_TRUE(changeOption(s, l, 1));
        EXPECT_EQ(optionText(s, l).substr(optionText(s, l).find(':')), ": 10 %");
    }
    // The sensitivity: through every step up to 4x and down to 0.25x, and from a value
    // between the steps to the next one its way.
    Settings s;
    const int sensitivity = static_cast<int>(OptionLine::MOUSE_SENSITIVITY);
    EXPECT_EQ(optionText(s, sensitivity), "mouse sensitivity: 1.0");
    std::vector<float> up;
    while (changeOption(s, sensitivity, 1))
        up.push_back(s.mouseSensitivity);
    EXPECT_EQ(up, (std::vector<float>{1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f}));
    EXPECT_EQ(optionText(s, sensitivity), "mouse sensitivity: 4.0");
    std::vector<float> down;
    while (changeOption(s, sensitivity, -1))
        down.push_back(s.mouseSensitivity);
    EXPECT_EQ(down, (std::vector<float>{3.0f, 2.5f, 2.0f, 1.5f, 1.25f, 1.0f, 0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(optionText(s, sensitivity), "mouse sensitivity: 0.25");
    s.mouseSensitivity = 1.1f;
    ASSERT_TRUE(changeOption(s, sensitivity, 1));
    EXPECT_EQ(s.mouseSensitivity, 1.25f);
    s.mouseSensitivity = 1.1f;
    ASSERT_TRUE(changeOption(s, sensitivity, -1));
    EXPECT_EQ(s.mouseSensitivity, 1.0f);
    // On and off flip either way and with Enter; the shadows cycle as F7 does, back with Left.
    const int invert = static_cast<int>(OptionLine::INVERT_MOUSE);
    EXPECT_EQ(optionText(s, invert), "invert mouse: off");
    for (int direction : {1, -1, 0}) {
        const bool before = s.invertMouse;
        EXPECT_TRUE(changeOption(s, invert, direction));
        EXPECT_NE(s.invertMouse, before);
    }
    EXPECT_EQ(optionText(s, invert), "invert mouse: on");
    const int shadows = static_cast<int>(OptionLine::SHADOWS);
    std::vector<std::string> cycle;
    for (int i = 0; i < 3; ++i) {
        changeOption(s, shadows, 0);
        cycle.push_back(optionText(s, shadows));
    }
    EXPECT_EQ(cycle, (std::vector<std::string>{"shadows: VSM", "shadows: off", "shadows: PCF"}));
    changeOption(s, shadows, -1);
    EXPECT_EQ(optionText(s, shadows), "shadows: off");
    // The key lines show both keys, and change through a key only.
    const int forward = static_cast<int>(OptionLine::FIRST_KEY);
    EXPECT_EQ(optionText(s, forward), "walk forward: W / Up");
    EXPECT_FALSE(changeOption(s, forward, 1));
    bindKey(s, KeyAction::WALK_FORWARD, GLFW_KEY_UP);   // the second key taken as the first
    EXPECT_EQ(optionText(s, forward), "walk forward: Up");
    EXPECT_EQ(optionText(s, OPTION_LINE_COUNT - 1), "pause: P");
}

// ---- the file ----

class SettingsFileTest : public testing::Test {
protected:
    SettingsFileTest()
        : scratch(binaryPath("scratch-settings-" + std::to_string(getpid()) + "-"
                             + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::system(("chmod -R u+rwx '" + scratch + "' 2>/dev/null; rm -rf '" + scratch + "'").c_str());
        mkdir(scratch.c_str(), 0755);
        folder = scratch + "/config/vordelk";
        path = folder + "/settings.ini";
    }
    ~SettingsFileTest() override
    {
        std::system(("chmod -R u+rwx '" + scratch + "' 2>/dev/null; rm -rf '" + scratch + "'").c_str());
    }
    std::string open(SettingsFile& file, Settings& s, const std::string& where)
    {
        testing::internal::CaptureStderr();
        file.open(where, s);
        return testing::internal::GetCapturedStderr();
    }
    std::string scratch;
    std::string folder;
    std::string path;
};

TEST_F(SettingsFileTest, KeptBetweenRunsAndWrittenOnlyWhenChanged)
{
    Settings first;
    SettingsFile file;
    EXPECT_EQ(open(file, first, folder), "");   // no file yet is no error
    ASSERT_TRUE(file.keeping());
    EXPECT_TRUE(first == Settings());
    EXPECT_TRUE(file.save(first));
    EXPECT_TRUE(folderEntries(folder, "settings.ini").empty()) << "the defaults unchanged need no file";
    first.masterVolume = 60;
    first.invertMouse = true;
    EXPECT_TRUE(file.save(first));
    EXPECT_EQ(readFile(path), formatSettings(first));

    Settings second;
    SettingsFile next;
    EXPECT_EQ(open(next, second, folder), "");
    EXPECT_TRUE(second == first);
    EXPECT_EQ(folderEntries(folder, "").size(), 3u);   // ".", "..", "settings.ini": no temporaries
}

TEST_F(SettingsFileTest, UnknownKeysAndValuesOutOfRangeCostOneLineEach)
{
    makeFolders(folder);
    writeFile(path, "master volume = 50\nvolume of the eagle = 3\nmouse sensitivity = 9\n");
    Settings s;
    SettingsFile file;
    const std::string errors = open(file, s, folder);
    EXPECT_EQ(countLines(errors, "SETTINGS: "), 2) << errors;
    EXPECT_EQ(errorLineCount(errors), 0) << errors;
    EXPECT_NE(errors.find("\"volume of the eagle\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("mouse sensitivity = 9"), std::string::npos) << errors;
    EXPECT_EQ(s.masterVolume, 50);
    EXPECT_EQ(s.mouseSensitivity, 1.0f);
    EXPECT_TRUE(file.keeping());
}

TEST_F(SettingsFileTest, DamagedAndUnreadableFilesCostOneErrorAreKeptAsideAndTheDefaultsRun)
{
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
        const char* words;
    };
    const Case cases[] = {
        {"damaged", [](const std::string& p) { writeFile(p, "master volume = 80\ngarbage\n"); }, "is damaged"},
        {"binary", [](const std::string& p) { writeFile(p, std::string("\x7f" "ELF\x02\x01\x00\x00", 8)); }, "is damaged"},
        {"unreadable", [](const std::string& p) { mkdir(p.c_str(), 0755); }, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + folder + "'").c_str());
        makeFolders(folder);
        c.damage(path);
        const std::string damagedBytes = readFile(path);
        // Twice: the second damaged file does not take the first one's place aside.
        for (int run = 1; run <= 2; ++run) {
            if (run == 2)
                c.damage(path);
            Settings s;
            s.masterVolume = 20;   // what the run had before: the defaults come back
            Settings defaults = s;
            SettingsFile file;
            const std::string errors = open(file, s, folder);
            EXPECT_EQ(errorLineCount(errors), 1) << errors;
            EXPECT_NE(errors.find(c.words), std::string::npos) << errors;
            EXPECT_TRUE(s == defaults);
            const std::vector<std::string> aside = folderEntries(folder, "settings.ini.damaged-");
            ASSERT_EQ(aside.size(), static_cast<size_t>(run));
            EXPECT_EQ(readFile(folder + "/" + aside[0]), damagedBytes);
            // Kept from here on, in a new file.
            EXPECT_TRUE(file.keeping());
            s.masterVolume = 90;
            EXPECT_TRUE(file.save(s));
            EXPECT_EQ(readFile(path), formatSettings(s));
            std::remove(path.c_str());
        }
    }
}

TEST_F(SettingsFileTest, AnUnwritableFolderCostsOneErrorAndThePlayGoesOnWithoutKeeping)
{
    // A file in the folder's place (root may write anywhere else).
    makeFolders(scratch + "/config");
    writeFile(folder, "not a folder");
    Settings s;
    SettingsFile file;
    const std::string errors = open(file, s, folder);
    EXPECT_EQ(errorLineCount(errors), 1) << errors;
    EXPECT_FALSE(file.keeping());
    s.masterVolume = 10;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.save(s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(folder), "not a folder");
}

bool crashBeforeRename(const std::string&) { std::_Exit(7); }

TEST_F(SettingsFileTest, ACrashBetweenWritingAndRenamingLeavesTheOldFileWhole)
{
    Settings s;
    SettingsFile file;
    open(file, s, folder);
    s.masterVolume = 70;
    ASSERT_TRUE(file.save(s));
    const std::string old = readFile(path);

    file.beforeRename = crashBeforeRename;
    s.masterVolume = 30;
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(file.save(s), testing::ExitedWithCode(7), "");
    EXPECT_EQ(readFile(path), old);
    const std::vector<std::string> temporaries = folderEntries(folder, "settings.ini.new-");
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(readFile(folder + "/" + temporaries[0]), formatSettings(s));

    // The next run reads the old file and removes what the crash left.
    Settings next;
    SettingsFile again;
    EXPECT_EQ(open(again, next, folder), "");
    EXPECT_EQ(next.masterVolume, 70);
    EXPECT_TRUE(folderEntries(folder, "settings.ini.new-").empty());
}

TEST(SettingsFolder, FollowsXdgConfigHomeThenHome)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = savedConfig ? savedConfig : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(SettingsFile::defaultFolder(), "/somewhere/config/vordelk");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);   // not absolute: ignored
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(SettingsFile::defaultFolder(), "/home/player/.config/vordelk");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(SettingsFile::defaultFolder(), "");
    if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

// ---- the options over the paused game, and the run's settings ----

std::set<int> heldKeys;
int scriptedKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }
GLFWwindow* const someWindow = reinterpret_cast<GLFWwindow*>(0x1234);

class OptionsTest : public SettingsFileTest {
protected:
    void SetUp() override
    {
        queryKey = scriptedKey;
        heldKeys.clear();
        settings = Settings();
        applySettings();
        testing::internal::CaptureStderr();
        settingsFile.open(folder, settings);
        testing::internal::GetCapturedStderr();
        startSettings(false, settings.windowWidth, settings.windowHeight, settings.fullScreen);
        paused = false;
        running = true;
    }
    void TearDown() override
    {
        queryKey = glfwGetKey;
        paused = false;
        running = true;
        settings = Settings();
        applySettings();
        settingsFile = SettingsFile();   // keeps nothing again
    }
    // A key's press (and release) as the window system sends it, console lines swallowed.
    void press(int key)
    {
        testing::internal::CaptureStdout();
        heldKeys.insert(key);
        keyCallback(someWindow, key, 0, GLFW_PRESS, 0);
        heldKeys.erase(key);
        keyCallback(someWindow, key, 0, GLFW_RELEASE, 0);
        testing::internal::GetCapturedStdout();
    }
    Settings fromFile()
    {
        Settings s;
        std::vector<std::string> ignored;
        EXPECT_TRUE(parseSettings(readFile(path), s, ignored));
        return s;
    }
};

TEST_F(OptionsTest, ShownWhilePausedWorkedByTheArrowsAndEnterAndEveryChangeSavedAtOnce)
{
    // Not paused: the arrows are the skunk's, the options do nothing.
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_DOWN);
    EXPECT_FALSE(optionsShown());
    EXPECT_EQ(optionsChosenLine(), 0);
    press(GLFW_KEY_P);
    ASSERT_TRUE(optionsShown());

    // Left on the first line, master volume: one step down, in the file at once.
    press(GLFW_KEY_LEFT);
    EXPECT_EQ(settings.masterVolume, 90);
    EXPECT_EQ(fromFile().masterVolume, 90);
    // Up from the first line comes round to the last, the pause key's; Down back to the first.
    press(GLFW_KEY_UP);
    EXPECT_EQ(optionsChosenLine(), OPTION_LINE_COUNT - 1);
    press(GLFW_KEY_DOWN);
    EXPECT_EQ(optionsChosenLine(), 0);

    // Down to ambient occlusion, Enter: off at once (the game's flag) and kept.
    while (optionsChosenLine() != static_cast<int>(OptionLine::AMBIENT_OCCLUSION))
        press(GLFW_KEY_DOWN);
    press(GLFW_KEY_ENTER);
    EXPECT_FALSE(useSSAO);
    EXPECT_FALSE(fromFile().ambientOcclusion);
    // The same through F6, the F-key: the file follows it too.
    press(GLFW_KEY_F6);
    EXPECT_TRUE(useSSAO);
    EXPECT_TRUE(fromFile().ambientOcclusion);
    // The camera, and M's sound.
    press(GLFW_KEY_DOWN);
    press(GLFW_KEY_RIGHT);
    EXPECT_FALSE(cameraFollows);
    press(GLFW_KEY_M);
    EXPECT_FALSE(fromFile().sound);
    EXPECT_FALSE(fromFile().cameraFollows);

    // The resume action and P both resume; the options go with the pause.
    optionsAction(OptionsAction::BACK);
    EXPECT_FALSE(paused);
    press(GLFW_KEY_LEFT);
    EXPECT_EQ(settings.masterVolume, 90) << "the options changed a setting while hidden";
}

// The pad's d-pad, A and B work the same options as the arrows, Enter and P.
TEST_F(OptionsTest, ThePadsMenuButtonsWorkTheOptions)
{
    press(GLFW_KEY_P);
    ASSERT_TRUE(optionsShown());
    optionsFromPad(MenuAction::LEFT);
    EXPECT_EQ(settings.masterVolume, 90);
    optionsFromPad(MenuAction::RIGHT);
    optionsFromPad(MenuAction::RIGHT);
    EXPECT_EQ(fromFile().masterVolume, 100) << "at most 100 %";
    optionsFromPad(MenuAction::UP);
    EXPECT_EQ(optionsChosenLine(), OPTION_LINE_COUNT - 1);
    optionsFromPad(MenuAction::DOWN);
    EXPECT_EQ(optionsChosenLine(), 0);
    while (optionsChosenLine() != static_cast<int>(OptionLine::AMBIENT_OCCLUSION))
        optionsFromPad(MenuAction::DOWN);
    optionsFromPad(MenuAction::ACCEPT);
    EXPECT_FALSE(useSSAO);
    optionsFromPad(MenuAction::BACK);
    EXPECT_FALSE(paused);
}

TEST_F(OptionsTest, AKeyLineTakesTheNextKeyAndTheGameThenAnswersToIt)
{
    press(GLFW_KEY_P);
    // Down to the spray's line, Enter: it waits for a key; G becomes the spray's key.
    while (optionKeyAction(optionsChosenLine()) != static_cast<int>(KeyAction::SPRAY))
        press(GLFW_KEY_DOWN);
    press(GLFW_KEY_ENTER);
    EXPECT_TRUE(optionsWaitingForKey());
    press(GLFW_KEY_G);
    EXPECT_FALSE(optionsWaitingForKey());
    EXPECT_TRUE(settings.keys[static_cast<size_t>(KeyAction::SPRAY)] == (KeyBinding{{{GLFW_KEY_G, 0}}}));
    EXPECT_EQ(fromFile().keys[static_cast<size_t>(KeyAction::SPRAY)].keys[0], GLFW_KEY_G);

    // The pause's key becomes K: P, taken as the key, did not resume; K does, P no longer.
    press(GLFW_KEY_DOWN);
    press(GLFW_KEY_ENTER);
    press(GLFW_KEY_K);
    EXPECT_TRUE(paused);
    press(GLFW_KEY_P);
    EXPECT_TRUE(paused);
    press(GLFW_KEY_K);
    EXPECT_FALSE(paused);
    press(GLFW_KEY_K);
    EXPECT_TRUE(paused);
}

TEST_F(OptionsTest, TheCommandLinesWindowWinsForItsRunAndTheFileKeepsItsOwn)
{
    // A file of a windowed 1024 x 640 game; this run asked for 800 x 600 full screen.
    Settings kept;
    kept.windowWidth = 1024;
    kept.windowHeight = 640;
    kept.fullScreen = false;
    writeFile(path, formatSettings(kept));
    settings = Settings();
    testing::internal::CaptureStderr();
    settingsFile.open(folder, settings);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(settings.windowWidth, 1024);
    startSettings(true, 800, 600, true);
    EXPECT_EQ(settings.windowWidth, 800);
    EXPECT_TRUE(settings.fullScreen);
    // Another setting's change is saved; the window in the file stays the file's.
    settings.masterVolume = 50;
    saveSettings();
    Settings read = fromFile();
    EXPECT_EQ(read.masterVolume, 50);
    EXPECT_EQ(read.windowWidth, 1024);
    EXPECT_EQ(read.windowHeight, 640);
    EXPECT_FALSE(read.fullScreen);
    // The player's own resize of the window is theirs to keep; a full screen's size is not.
    keepWindowSize(1920, 1080, true);
    EXPECT_EQ(fromFile().windowWidth, 1024);
    keepWindowSize(900, 700, false);
    read = fromFile();
    EXPECT_EQ(read.windowWidth, 900);
    EXPECT_EQ(read.windowHeight, 700);
    EXPECT_FALSE(read.fullScreen);
}

} // namespace
