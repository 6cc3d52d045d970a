// VORDELK: the entry point. Reads the command line, opens the window, builds the world and
// opens the sound and runs the frame loop until Escape is held or the window is closed.
#include <GLFW/glfw3.h>

#include "app/Frame.h"
#include "app/LeakCheck.h"
#include "app/Startup.h"
#include "app/World.h"
#include "game/RecordFile.h"
#include "globals.h"
#include "sound/SoundSystem.h"

int main(int argc, char** argv)
{
    windowWidth = 1280;
    windowHeight = 768;
    bool fullscreen = true;
    if (!parseCommandLine(argc, argv, fullscreen))
        return 1;

    prefetchWorldModels();
    const int startError = openWindow(fullscreen);
    if (startError != 0)
        return startError;

    init();
    startSound();
    recordFile.open(RecordFile::defaultFolder());
    // Start-up is over once the sound is open: the first frame's time counts from here.
    setClock(0.0);

    FrameClock clock;
    if (running) {
        while (!glfwWindowShouldClose(window)) {
            runFrame(clock);
            if (!running)
                break;
        }
    }

    cleanup();
    keepLibrariesLoadedUntilExit();
    glfwTerminate();
    return 0;
}
