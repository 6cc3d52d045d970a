// Runs one of the checkout's scripts (bench/run, bench/side-by-side) from a scratch folder, with
// a time limit, and keeps what it printed: for the tests of the scripts' command lines, whose
// every case must end before anything is built or started.
#pragma once

#include <string>

struct ScriptResult {
    int code = -1;        // the exit code; -1 when the script was killed (the time limit)
    std::string output;   // standard output and standard error, in that order
};

// Runs VORDELK_SOURCE_DIR/script with the arguments from the folder `from`, its output kept in
// files of that folder. A run still going after 20 s is cut off and reads as a failure.
ScriptResult runScript(const std::string& from, const std::string& script, const std::string& arguments);
