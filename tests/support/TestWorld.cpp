// The tests' seeded world, once per process.
#include "TestWorld.h"

#include <cstdlib>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "app/Input.h"
#include "globals.h"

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

std::string commandPrints(int key)
{
    heldKeys = {key};
    testing::internal::CaptureStdout();
    keyCallback(window, key, 0, GLFW_PRESS, 0);
    heldKeys.clear();
    keyCallback(window, key, 0, GLFW_RELEASE, 0);
    return testing::internal::GetCapturedStdout();
}
