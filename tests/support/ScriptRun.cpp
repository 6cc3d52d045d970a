/*
 * Runs a script through the shell with its two output streams sent to files, then reads those
 * files back into one string beside the exit code.
 */
#include "ScriptRun.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

ScriptResult runScript(const std::string& from, const std::string& script, const std::string& arguments)
{
    const std::string out = from + "/out.txt";
    const std::string err = from + "/err.txt";
    // The arguments go in unquoted, so the shell splits them into words; empty input keeps a
    // script from waiting on a terminal.
    const std::string command = "cd '" + from + "' && timeout 20 '" VORDELK_SOURCE_DIR "/" + script + "' " + arguments
                                + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    ScriptResult result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile(out) + readFile(err);
    return result;
}
