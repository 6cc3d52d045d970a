// The scratch copy of data/ and VORDELK/shaders/ that damaged-file tests work on.
#include "ScratchTree.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "GLTestContext.h"

namespace fs = std::filesystem;

// The error code is overwritten by each filesystem call, so only the two copies are checked
// through it; a build folder that could not be made is caught by the directory test at the end.
ScratchTree::ScratchTree(const std::string& name)
    : rootPath(binaryPath("scratch-" + name))
{
    std::error_code error;
    fs::remove_all(rootPath, error);
    // A recursive copy makes the target folder itself but not its missing parents, so VORDELK/
    // must exist before the shaders are copied.
    fs::create_directories(rootPath + "/VORDELK", error);
    fs::create_directories(workingDirectory(), error);
    // Real copies, never links: a damaged copy must not reach the checkout's file.
    const fs::copy_options options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(sourcePath("data"), rootPath + "/data", options, error);
    if (error) {
        failure = "copying data/: " + error.message();
        return;
    }
    fs::copy(sourcePath("VORDELK/shaders"), rootPath + "/VORDELK/shaders", options, error);
    if (error) {
        failure = "copying VORDELK/shaders/: " + error.message();
        return;
    }
    made = fs::is_directory(workingDirectory());
    if (!made)
        failure = "no working directory " + workingDirectory();
}

ScratchTree::~ScratchTree()
{
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code error;
    fs::remove_all(rootPath, error);
}

std::string ScratchTree::absolute(const std::string& gamePath) const
{
    // The ".." is folded in the text, without asking the disk: ROOT/build joined with "../data/x"
    // becomes ROOT/data/x. Give a relative path, as joining an absolute one drops the working
    // directory.
    return (fs::path(workingDirectory()) / gamePath).lexically_normal().string();
}

bool ScratchTree::remove(const std::string& gamePath)
{
    std::error_code error;
    fs::remove(absolute(gamePath), error);
    // A file that was already missing counts as removed, so write can also create new files.
    return !error && !fs::exists(absolute(gamePath));
}

bool ScratchTree::write(const std::string& gamePath, const std::string& bytes)
{
    if (!remove(gamePath))
        return false;
    std::ofstream out(absolute(gamePath), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

bool ScratchTree::truncate(const std::string& gamePath, double keptFraction)
{
    const std::string bytes = read(gamePath);
    if (bytes.empty())
        return false;
    // The kept length is rounded down: 1001 bytes at 0.5 leave 500. Keep the fraction between 0
    // and 1.
    return write(gamePath, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * keptFraction)));
}

bool ScratchTree::randomBytes(const std::string& gamePath, std::size_t count, unsigned int seed)
{
    // The standard fixes mt19937's output, so the same seed and count give the same bytes on every
    // run.
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(engine() & 0xff);
    return write(gamePath, bytes);
}

std::string ScratchTree::read(const std::string& gamePath) const
{
    std::ifstream in(absolute(gamePath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
