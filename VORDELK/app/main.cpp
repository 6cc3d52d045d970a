// VORDELK: the entry point. Reads the command line, opens the window, builds the world and
// opens the sound and runs the frame loop until Escape is pressed or the window is closed.
#include <GLFW/glfw3.h>

#include "app/Frame.h"
#include "app/FullScreen.h"
#include "app/HUD.h"
#include "app/LeakCheck.h"
#include "app/Options.h"
#include "app/Startup.h"
#include "app/World.h"
#include "game/FirstRun.h"
#include "game/RecordFile.h"
#include "game/Settings.h"
#include "game/SettingsFile.h"
#include "globals.h"
#include "scene/AssetRoot.h"
#include "sound/SoundSystem.h"

int main(int argc, char** argv)
{
    // --help and --version answer and end before anything else.
    if (answerInformationRequest(argc, argv))
        return 0;
    // The player's settings (the defaults when there are none), the window among them; the
    // command line's window, when given, wins for this run.
    settingsFile.open(SettingsFile::defaultFolder(), settings);
    windowWidth = settings.windowWidth;
    windowHeight = settings.windowHeight;
    bool fullscreen = settings.fullScreen;
    if (!parseCommandLine(argc, argv, fullscreen))
        return 1;
    // The folder that holds the game's data, found before any window opens; none is one ERROR
    // line and code 1.
    if (!useAssetRoot())
        return 1;
    startSettings(argc > 1, windowWidth, windowHeight, fullscreen);
    applySettings();
    // The options switch the window at once, and the pad's d-pad, A and B work them.
    switchFullScreen = setFullScreen;
    gamepadMenuHook = optionsFromPad;

    prefetchWorldModels();
    const int startError = openWindow(fullscreen);
    if (startError != 0)
        return startError;

    init();
    startSound();
    applySettings();   // the volumes, now that the sound is open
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
