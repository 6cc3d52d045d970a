// Launching and driving the game process for the end-to-end tests.
#include "GameProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GLTestContext.h"

namespace {
// Starts the game as a forked child, captures its output in files and drives it with shell
// commands. The constructor names the scratch files and folders, sets the child's environment and
// executes the binary. From then on the waiting methods poll running(), which reaps the child and
// stores its exit code, and reread the output file. Key, resize and picture calls look up the
// window id afresh and go through runCommand, as does KeyRepeat, which reads the X server's repeat
// state, changes it and puts it back.
int fileCounter = 0;

// A file that is missing or cannot be opened reads as an empty string, so callers see no text
// rather than an error.
std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
}

int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // system() gives a wait status, not an exit code, so it is unpacked here; a shell ended by a
    // signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string builtGamePath() { return binaryPath("vordelk"); }

GameProcess::GameProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    : GameProcess(builtGamePath(), VORDELK_BINARY_DIR, arguments, extraEnvironment)
{
}

GameProcess::GameProcess(const std::string& binary, const std::string& workingDirectory,
                         const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
{
    // The test's process id keeps test processes running side by side apart, and the counter keeps
    // apart the games of one process: e2e-4321-0, then e2e-4321-1.
    const std::string stem = binaryPath("e2e-" + std::to_string(getpid()) + "-" + std::to_string(fileCounter++));
    outputPath = stem + ".out";
    errorPath = stem + ".err";
    dataHomePath = stem + ".data";
    configHomePath = stem + ".config";
    // Process ids come round again, so folders left by a killed run could bear the same name; the
    // game must start without their contents.
    runCommand("rm -rf '" + dataHomePath + "' '" + configHomePath + "'");

    // Everything the child needs is made before the fork.
    std::vector<std::string> copies;
    copies.push_back(binary);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers reach into the strings of copies, which must not grow or change from here until
    // execv.
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::pair<std::string, std::string>> environment;
    for (const std::string& entry : extraEnvironment) {
        // Splits at the first equals sign: "A=b=c" gives A and "b=c". Both "A=" and a bare "A"
        // give an empty value, which unsets the variable in the child.
        const size_t equals = entry.find('=');
        environment.emplace_back(entry.substr(0, equals), equals == std::string::npos ? "" : entry.substr(equals + 1));
    }

    pid = fork();
    if (pid == 0) {
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        // OpenAL's null device: the game's sound runs whole and silent, on a machine with
        // speakers too, and says nothing; a test's own environment may choose otherwise.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Mesa's software rasteriser on every machine, a GPU's too: the end-to-end tests'
        // frame times (adaptive quality, how far the skunk gets) then mean the same anywhere.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // The day's record goes to a scratch folder, never the user's data folder.
        setenv("XDG_DATA_HOME", dataHomePath.c_str(), 1);
        // And the settings to another, never the user's own settings.
        setenv("XDG_CONFIG_HOME", configHomePath.c_str(), 1);
        // Applied after the defaults above, so that a test's entry wins over them.
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // Both streams are redirected after the fork, so the test's own output stays where it was.
        if (!freopen(outputPath.c_str(), "w", stdout) || !freopen(errorPath.c_str(), "w", stderr))
            _exit(127);
        // execv returns only on failure. _exit then ends the child without running the test
        // process's exit handlers or flushing its copied buffers, and the test sees exit code 127.
        // The directory has changed by now, so a relative binary path counts from
        // workingDirectory.
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
}

GameProcess::~GameProcess()
{
    // A game still running is killed and reaped before its files are removed, so it leaves no
    // zombie and writes nothing more into them.
    if (running()) {
        kill(pid, SIGKILL);
        waitForExit(5.0);
    }
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    runCommand("rm -rf '" + dataHomePath + "' '" + configHomePath + "'");
}

bool GameProcess::running()
{
    // Once the child is reaped its id may go to another process, so it must not be waited for
    // again; the stored exitCode answers from then on.
    if (ended || pid <= 0)
        return false;
    int status = 0;
    // WNOHANG makes this a poll: the result is 0 while the child runs, and its id once, when it
    // has ended.
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) {
        ended = true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

int GameProcess::waitForExit(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // running() is asked before the clock, so a game that has already ended gives its exit code
    // even with a timeout of 0.
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        pause(0.02);
    }
    return exitCode;
}

bool GameProcess::waitForOutput(const std::string& text, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (output().find(text) != std::string::npos)
            return true;
        // The game may print the text and end between the first look and this check, so the output
        // is read once more before giving up.
        if (!running() || std::chrono::steady_clock::now() > deadline)
            return output().find(text) != std::string::npos;
        pause(0.05);
    }
}

std::string GameProcess::output() const { return readFile(outputPath); }
std::string GameProcess::errors() const { return readFile(errorPath); }

std::string GameProcess::windowId() const
{
    const std::string idPath = outputPath + ".wid";
    // --sync waits for a matching window to show, and the timeout put in front below bounds that
    // wait. head keeps the first id if several windows match.
    const std::string command = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid)
        + " --name VORDELK 2>/dev/null | head -n 1 > " + idPath;
    runCommand("timeout 10 " + command);
    std::string id = readFile(idPath);
    std::remove(idPath.c_str());
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

bool GameProcess::xdotool(const std::vector<std::string>& arguments)
{
    const std::string id = windowId();
    std::string command = "xdotool";
    // The focus change goes in the same xdotool call, ahead of the events, so it is asked for
    // before the keys are sent. Without a window the events are sent to whatever has the focus.
    if (!id.empty())
        command += " windowfocus " + id;
    // Arguments are joined unquoted, so the shell splits "keydown F11" into two words, as
    // keyEvents relies on. Text with shell characters would be interpreted by the shell.
    for (const std::string& argument : arguments)
        command += " " + argument;
    return runCommand(command + " >/dev/null 2>&1") == 0;
}

bool GameProcess::key(const std::string& keys) { return xdotool({"key", keys}); }
bool GameProcess::keyDown(const std::string& keyName) { return xdotool({"keydown", keyName}); }
bool GameProcess::keyUp(const std::string& keyName) { return xdotool({"keyup", keyName}); }
bool GameProcess::keyEvents(const std::vector<std::string>& events) { return xdotool(events); }

bool GameProcess::holdKey(const std::string& keyName, double seconds)
{
    const bool pressed = keyDown(keyName);
    pause(seconds);
    // The release comes first in the condition so that it is sent even when the press reported
    // failure; the other order would skip it and could leave the key down.
    return keyUp(keyName) && pressed;
}

bool GameProcess::waitUntilFramesRun(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        // The press is repeated on each turn, because one sent before the game handles input may
        // be lost.
        holdKey("F10", 0.3);
        if (waitForOutput(FRAME_ANSWER, 0.5))
            return true;
    }
    return output().find(FRAME_ANSWER) != std::string::npos;
}

int GameProcess::outputCount(const std::string& text) const
{
    const std::string all = output();
    int count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" stands twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

bool GameProcess::waitForFrames(int frames, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (int frame = 0; frame < frames; ++frame) {
        // The count is taken anew for each turn, so several answers to one press still pass for a
        // single turn. A turn takes at least 0.3 + 0.2 seconds, so three frames need 1.5 seconds
        // or more.
        const int before = outputCount(FRAME_ANSWER);
        while (outputCount(FRAME_ANSWER) == before) {
            if (!running() || std::chrono::steady_clock::now() > deadline)
                return false;
            holdKey("F10", 0.3);
            pause(0.2);
        }
    }
    return true;
}

int GameProcess::quit(double timeoutSeconds)
{
    // Escape held until the game has gone (a slow software-rendered frame may take a while to
    // reach its events), then let go without looking for the window, which is gone; pressed
    // again if the window had not the focus when the first press came.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The deadline is checked between presses, so the call can outlast it by the window search and
    // the 3 second wait.
    while (running() && std::chrono::steady_clock::now() < deadline) {
        xdotool({"keydown", "Escape"});
        waitForExit(3.0);
        runCommand("xdotool keyup Escape >/dev/null 2>&1");
    }
    // Gives the stored code at once if the game has ended, or -1 if it is still running a second
    // later.
    return waitForExit(1.0);
}

bool GameProcess::screenshot(const std::string& path)
{
    const std::string id = windowId();
    if (id.empty())
        return false;
    return runCommand("import -window " + id + " " + path + " >/dev/null 2>&1") == 0;
}

namespace {
// The repeat state as `xset q` reports it; false when it cannot be read.
bool readKeyRepeat(bool& on, int& delay, int& rate)
{
    const std::string path = binaryPath("xset-" + std::to_string(getpid()) + ".txt");
    const bool read = runCommand("xset q > " + path + " 2>/dev/null") == 0;
    const std::string text = readFile(path);
    std::remove(path.c_str());
    // The colon right after "repeat" keeps this search from matching the "auto repeat delay:"
    // line.
    const size_t onAt = text.find("auto repeat:");
    const size_t delayAt = text.find("auto repeat delay:");
    if (!read || onAt == std::string::npos || delayAt == std::string::npos)
        return false;
    // Seven characters at most are scanned, which leaves room for the closing null.
    char state[8] = {};
    if (std::sscanf(text.c_str() + onAt, "auto repeat: %7s", state) != 1
        || std::sscanf(text.c_str() + delayAt, "auto repeat delay: %d repeat rate: %d", &delay, &rate) != 2)
        return false;
    on = std::string(state) == "on";
    return true;
}
}

KeyRepeat KeyRepeat::off()
{
    KeyRepeat repeat;
    // If the earlier state cannot be read, restore stays false and the destructor changes nothing.
    repeat.restore = readKeyRepeat(repeat.wasOn, repeat.oldDelay, repeat.oldRate);
    bool on = true;
    int delay = 0, rate = 0;
    // xset's exit code alone is not enough: the state is read back, and set is true only if repeat
    // is now off.
    repeat.set = runCommand("xset r off >/dev/null 2>&1") == 0 && readKeyRepeat(on, delay, rate) && !on;
    return repeat;
}

KeyRepeat KeyRepeat::on(int delayMilliseconds, int ratePerSecond)
{
    KeyRepeat repeat;
    repeat.restore = readKeyRepeat(repeat.wasOn, repeat.oldDelay, repeat.oldRate);
    bool on = false;
    int delay = 0, rate = 0;
    // The server must report the very delay and rate asked for; if it settles on other values,
    // applied() is false.
    repeat.set = runCommand("xset r on r rate " + std::to_string(delayMilliseconds) + " "
                            + std::to_string(ratePerSecond) + " >/dev/null 2>&1") == 0
                 && readKeyRepeat(on, delay, rate) && on && delay == delayMilliseconds && rate == ratePerSecond;
    return repeat;
}

KeyRepeat::KeyRepeat(KeyRepeat&& other) noexcept
    : set(other.set), restore(other.restore), wasOn(other.wasOn), oldDelay(other.oldDelay), oldRate(other.oldRate)
{
    // Only one object may put the state back; otherwise the moved-from one would undo the setting
    // as soon as it was destroyed.
    other.restore = false;
}

KeyRepeat::~KeyRepeat()
{
    if (!restore)
        return;
    // The delay and rate are restored even when repeat was off, so turning it on later finds the
    // old values.
    runCommand("xset r rate " + std::to_string(oldDelay) + " " + std::to_string(oldRate) + " r "
               + (wasOn ? "on" : "off") + " >/dev/null 2>&1");
}

bool GameProcess::resizeWindow(int width, int height)
{
    const std::string id = windowId();
    if (id.empty())
        return false;
    // Success means that xdotool sent the request; the game may not have drawn at the new size
    // yet, which waitForFrames can wait for.
    return runCommand("xdotool windowsize " + id + " " + std::to_string(width) + " " + std::to_string(height)
                      + " >/dev/null 2>&1") == 0;
}
