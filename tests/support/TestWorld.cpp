// The tests' seeded world, once per process.
#include "TestWorld.h"

#include <cstdlib>

#include "GLTestContext.h"

bool testWorld(const SeededWorldOptions& options, const std::function<void()>& setUp)
{
    static bool built = false;
    if (!requireGL())
        return false;
    if (!built) {
        built = true;
        // Heard by nobody, on a machine with speakers too, unless the test's environment says.
        if (options.sound)
            setenv("ALSOFT_DRIVERS", "null", 0);
        buildSeededWorld(options);
        if (setUp)
            setUp();
    }
    return true;
}
