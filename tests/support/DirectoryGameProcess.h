// The built game as a child process started from a binary path of our choosing in a working
// directory of our choosing (a scratch tree with damaged files, see ScratchTree.h), on the test
// display, its standard output and error captured, driven by key events through xdotool.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// The game this test build made: build*/vordelk of the build directory the tests belong to
// (so a sanitizer build's tests run the sanitized game).
std::string builtGamePath();

class DirectoryGameProcess {
public:
    DirectoryGameProcess(const std::string& binary, const std::string& workingDirectory,
                         const std::vector<std::string>& arguments);
    ~DirectoryGameProcess();
    DirectoryGameProcess(const DirectoryGameProcess&) = delete;
    DirectoryGameProcess& operator=(const DirectoryGameProcess&) = delete;

    bool running();
    // The exit code, or -1 on a timeout or a signal (then the process is left running).
    int waitForExit(double timeoutSeconds);
    bool waitForOutput(const std::string& text, double timeoutSeconds);
    std::string output() const;   // standard output so far
    std::string errors() const;   // standard error so far

    bool holdKey(const std::string& keyName, double seconds);
    // Waits until the frame loop answers keys: F10 changes nothing but prints its line.
    bool waitUntilFramesRun(double timeoutSeconds);
    // Holds Escape until the game ends or the time is up; returns the exit code as waitForExit.
    int quit(double timeoutSeconds);

    pid_t pid = -1;

private:
    bool xdotool(const std::vector<std::string>& arguments);
    std::string windowId();
    std::string outputPath;
    std::string errorPath;
    int exitCode = -1;
    bool ended = false;
};
