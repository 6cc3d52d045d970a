// The built game as a child process on the test display: started from the build directory
// (or any working directory, such as a scratch tree with damaged files) with its arguments,
// its standard output and error captured to files, driven by real key events through xdotool.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// The game this test build made: vordelk of the build directory the tests belong to (so a
// sanitizer build's tests run the sanitized game).
std::string builtGamePath();

class GameProcess {
public:
    // extraEnvironment: "NAME=value" entries added to (or, with an empty value after '=',
    // removed from) the test's environment. The game's sound goes to OpenAL's silent null
    // device (ALSOFT_DRIVERS=null), its OpenGL is Mesa's software rasteriser
    // (LIBGL_ALWAYS_SOFTWARE=1) on any machine, and its data folder (XDG_DATA_HOME, where the
    // day's record is kept) is a fresh scratch folder of this process, dataHome(), unless the
    // entries say otherwise: no test touches the user's own records. Its config folder
    // (XDG_CONFIG_HOME, where the settings are kept) is another, configHome().
    explicit GameProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment = {});
    // The game binary started with workingDirectory as its working directory.
    GameProcess(const std::string& binary, const std::string& workingDirectory,
                const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {});
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Waits for the process to end; returns its exit code, or -1 on a timeout or a signal.
    int waitForExit(double timeoutSeconds);
    bool running();
    // Waits until standard output holds text; false on timeout or when the game has ended.
    bool waitForOutput(const std::string& text, double timeoutSeconds);
    std::string output() const;   // standard output so far
    std::string errors() const;   // standard error so far
    // The scratch XDG_DATA_HOME given to the game (removed with this object).
    const std::string& dataHome() const { return dataHomePath; }
    // The scratch XDG_CONFIG_HOME, where the game keeps its settings (removed with this object).
    const std::string& configHome() const { return configHomePath; }

    // xdotool: key presses go to the game's window (found by its title).
    bool key(const std::string& keys);            // press and release, e.g. "F6" or "Escape"
    bool keyDown(const std::string& keyName);
    bool keyUp(const std::string& keyName);
    // Several key events in one xdotool call, e.g. {"keydown F11", "keydown F2", "keyup F2"}:
    // they reach the game within milliseconds, well inside the X key-repeat delay (~0.66 s).
    bool keyEvents(const std::vector<std::string>& events);
    // Holds a key down for a while: keys polled once a frame miss a press shorter than a frame.
    bool holdKey(const std::string& keyName, double seconds);
    bool resizeWindow(int width, int height);
    // The game window's content as it is on the display now, written as an image file
    // (ImageMagick's import); false when the window or the picture could not be had.
    bool screenshot(const std::string& path);
    // The X id of the game's window (xdotool's search by its process and title, waiting up
    // to 10 s for it to show); empty when there is none.
    std::string windowId() const;
    // F10's answer: the game prints it in the frame that sees the press and changes nothing else,
    // so its count in the output counts frames that took an input.
    static constexpr const char* FRAME_ANSWER = "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED";
    // How many times text stands in the game's standard output so far.
    int outputCount(const std::string& text) const;
    // Waits until the frame loop answers keys: F10 changes nothing but prints its line.
    bool waitUntilFramesRun(double timeoutSeconds);
    // Waits until the frame loop has taken `frames` more turns, so that the window shows a
    // frame made after the last input: F10 prints its line in the frame that sees the press.
    // False when the game ended or the time ran out first.
    bool waitForFrames(int frames, double timeoutSeconds);
    // Holds Escape until the game ends or the time is up; returns the exit code as waitForExit.
    int quit(double timeoutSeconds);

    pid_t pid = -1;

private:
    bool xdotool(const std::vector<std::string>& arguments);
    std::string outputPath;
    std::string errorPath;
    std::string dataHomePath;
    std::string configHomePath;
    int exitCode = -1;
    bool ended = false;
};

// Runs a command line through /bin/sh and returns its exit code.
int runCommand(const std::string& command);

// The X server's key repeat on the test display (xset, from x11-xserver-utils), set for one
// test and put back as it was when the object goes. Exact console transcripts turn it off: a
// press that outlasts the repeat delay during a stall would otherwise be answered twice. The
// test of repeats sets a known delay and rate instead. Set it once the game runs: a virtual
// display started without -noreset forgets its settings whenever its last client leaves.
class KeyRepeat {
public:
    static KeyRepeat off();
    static KeyRepeat on(int delayMilliseconds, int ratePerSecond);
    ~KeyRepeat();
    KeyRepeat(KeyRepeat&& other) noexcept;
    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;
    KeyRepeat& operator=(KeyRepeat&&) = delete;

    // Set and read back as asked; false when xset failed (not installed, no display).
    bool applied() const { return set; }

private:
    KeyRepeat() = default;
    bool set = false;
    bool restore = false;       // the earlier state was read and is put back
    bool wasOn = true;
    int oldDelay = 0;
    int oldRate = 0;
};
