// VORDELK: the entry point. Reads the command line, opens the window, builds the world and
// opens the sound and runs the frame loop until Escape is pressed or the window is closed.
#include <GLFW/glfw3.h>

#include "app/Frame.h"
#include "app/HUD.h"
#include "app/LeakCheck.h"
#include "app/Startup.h"
#include "app/World.h"
#include "game/FirstRun.h"
#include "game/RecordFile.h"
#include "globals.h"
#include "scene/AssetRoot.h"
#include "sound/SoundSystem.h"

int main(int argc, char** argv)
{
    windowWidth = 1280;
    windowHeight = 768;
    bool fullscreen = true;
    if (answerInformationRequest(argc, argv))
        return 0;
    if (!parseCommandLine(argc, argv, fullscreen))
        return 1;
    // The folder that holds the game's data, found before any window opens; none is one ERROR
    // line and code 1.
    if (!useAssetRoot())
        return 1;

    prefetchWorldModels();
    const int startError = openWindow(fullscreen);
    if (startError != 0)
        return startError;

    init();
    startSound();
    recordFile.open(RecordFile::defaultFolder());
    // A new player's first day opens with the main keys. The marker lies beside the record;
    // a data folder the record could not use was reported by it, and the run counts as a first.
    if (!recordFile.keeping() || markFirstRun(RecordFile::defaultFolder()))
        showFirstRunHint();
    // Start-up is over once the sound is open: the first frame's time counts from here. The
    // day itself starts once that frame is on the screen.
    setClock(0.0);

    FrameClock clock;
    clock.dayStartsWhenShown = true;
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
