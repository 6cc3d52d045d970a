// A throw-away copy of the game's data and shader sources for tests that damage files:
// ROOT/data and ROOT/VORDELK/shaders copied from the checkout, and the empty working directory
// ROOT/build, from which the game's relative paths ("../data/...", "../VORDELK/shaders/...")
// reach the copies. The checkout's own data/ and VORDELK/shaders/ are only ever read.
#pragma once

#include <string>

class ScratchTree {
public:
    // Makes (anew) the tree under the build directory as scratch-NAME; removed by the destructor.
    explicit ScratchTree(const std::string& name);
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    bool ready() const { return made; }           // false when the copy failed (see error())
    const std::string& error() const { return failure; }
    const std::string& root() const { return rootPath; }
    std::string workingDirectory() const { return rootPath + "/build"; }

    // Paths are given as the game names them, relative to the working directory:
    // "../data/models/skunk/smoke.png". Each damage replaces the file by a new one (never
    // writes through the old one), and returns false when it could not.
    std::string absolute(const std::string& gamePath) const;
    bool remove(const std::string& gamePath);
    bool write(const std::string& gamePath, const std::string& bytes);
    bool truncate(const std::string& gamePath, double keptFraction);   // keeps the first part
    bool randomBytes(const std::string& gamePath, std::size_t count, unsigned int seed);
    std::string read(const std::string& gamePath) const;   // empty when missing

private:
    std::string rootPath;
    std::string failure;
    bool made = false;
};
