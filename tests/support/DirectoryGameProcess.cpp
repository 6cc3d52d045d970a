// Launching and driving the game from a working directory of the test's choosing.
#include "DirectoryGameProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "GLTestContext.h"

namespace {
// Starts a program as a child process in a given folder, its two output streams sent to files, and
// steers it with xdotool commands run through the shell. The child's end is noticed in running(),
// which polls without blocking, reaps the child and keeps its exit code; the waits are loops
// around it. Printed text is found by rereading the whole file, so a wait also matches a line
// printed before the wait began.
int fileCounter = 0;

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Returns the command's exit code, or -1 when the shell could not be started or was ended by a
// signal. For a pipeline this is the code of its last command.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

std::string builtGamePath() { return binaryPath("vordelk"); }

DirectoryGameProcess::DirectoryGameProcess(const std::string& binary, const std::string& workingDirectory,
                                           const std::vector<std::string>& arguments)
{
    // The test process's own pid keeps parallel test runs apart and the counter keeps apart
    // several games started by one run.
    const std::string stem =
        binaryPath("e2e-dir-" + std::to_string(getpid()) + "-" + std::to_string(fileCounter++));
    outputPath = stem + ".out";
    errorPath = stem + ".err";

    // Everything the child needs is made before the fork.
    std::vector<std::string> copies;
    copies.push_back(binary);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of copies, so they are taken only once copies has
    // stopped growing: another push_back could move the strings.
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    // execv finds the end of the arguments by this null.
    argv.push_back(nullptr);

    pid = fork();
    if (pid == 0) {
        // The folder is changed before execv, so a relative binary path would be looked up from
        // workingDirectory.
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        if (!freopen(outputPath.c_str(), "w", stdout) || !freopen(errorPath.c_str(), "w", stderr))
            _exit(127);
        execv(binary.c_str(), argv.data());
        // Reached only if execv failed. _exit leaves without running the test program's exit
        // handlers or flushing its copied stdio buffers a second time; 127 is the shell's code for
        // a command that could not be run.
        _exit(127);
    }
}

DirectoryGameProcess::~DirectoryGameProcess()
{
    if (running()) {
        kill(pid, SIGKILL);
        // Waiting after the kill reaps the child, so no zombie stays behind.
        waitForExit(5.0);
    }
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
}

bool DirectoryGameProcess::running()
{
    // A reaped pid may be given to another process, so it is not asked about again. A failed fork
    // leaves pid at -1 and counts as not running.
    if (ended || pid <= 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        // A child ended by a signal has no exit code and is recorded as -1, the same value a
        // timeout gives; running() tells the two apart.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

int DirectoryGameProcess::waitForExit(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        pause(0.02);
    }
    return exitCode;
}

bool DirectoryGameProcess::waitForOutput(const std::string& text, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (output().find(text) != std::string::npos)
            return true;
        // The child may have printed the text between the read above and its end, so the file is
        // read once more before giving up.
        if (!running() || std::chrono::steady_clock::now() > deadline)
            return output().find(text) != std::string::npos;
        pause(0.05);
    }
}

std::string DirectoryGameProcess::output() const { return readFile(outputPath); }
std::string DirectoryGameProcess::errors() const { return readFile(errorPath); }

std::string DirectoryGameProcess::windowId()
{
    const std::string idPath = outputPath + ".wid";
    shell("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(pid)
          + " --name VORDELK 2>/dev/null | head -n 1 > " + idPath);
    // Empty when no window turned up within the 10 seconds.
    std::string id = readFile(idPath);
    std::remove(idPath.c_str());
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

bool DirectoryGameProcess::xdotool(const std::vector<std::string>& arguments)
{
    const std::string id = windowId();
    std::string command = "xdotool";
    if (!id.empty())
        command += " windowfocus " + id;
    for (const std::string& argument : arguments)
        command += " " + argument;
    return shell(command + " >/dev/null 2>&1") == 0;
}

bool DirectoryGameProcess::holdKey(const std::string& keyName, double seconds)
{
    const bool pressed = xdotool({"keydown", keyName});
    pause(seconds);
    // The key is let go even if pressing it failed, so that it cannot stay down on the display;
    // success needs both.
    return xdotool({"keyup", keyName}) && pressed;
}

bool DirectoryGameProcess::waitUntilFramesRun(double timeoutSeconds)
{
    const std::string line = "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        // A key pressed before the game reads its input is lost, so F10 is pressed anew each round
        // until its line appears. The deadline is looked at only between rounds, so the last one
        // may run past it.
        holdKey("F10", 0.3);
        if (waitForOutput(line, 0.5))
            return true;
    }
    return output().find(line) != std::string::npos;
}

int DirectoryGameProcess::quit(double timeoutSeconds)
{
    // Escape is polled once a frame: held until the game has gone (a slow software-rendered
    // frame may take a while), then let go without looking for the window, which is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        xdotool({"keydown", "Escape"});
        waitForExit(3.0);
        shell("xdotool keyup Escape >/dev/null 2>&1");
    }
    // Gives the stored code at once if the game has ended, or -1 after a second more if it is
    // still running.
    return waitForExit(1.0);
}
