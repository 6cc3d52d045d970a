// Options over the paused game, and the settings' glue to the game's globals.
#include "app/Options.h"

#include <GLFW/glfw3.h>

#include "app/Input.h"
#include "game/Settings.h"
#include "game/SettingsFile.h"
#include "globals.h"
#include "render/QualityController.h"
#include "render/RenderScale.h"
#include "sound/SoundSystem.h"

// The run's settings and their file (declared with the other globals in globals.h).
Settings settings;
SettingsFile settingsFile;
void (*switchFullScreen)(bool on) = nullptr;

namespace {
int chosen = 0;
bool waitingForKey = false;
bool cursorFree = false;

// The command line's window, for this run only: the file keeps its own until the player
// changes the window.
bool commandLineWindow = false;
int runWidth = 0;
int runHeight = 0;
bool runFullScreen = false;
int fileWidth = 0;
int fileHeight = 0;
bool fileFullScreen = false;
bool startedFullScreen = false;   // the window this run opened with

void captureGlobals(Settings& s)
{
    s.ambientOcclusion = useSSAO;
    s.shadows = !useShadows ? ShadowMode::OFF : useVSM ? ShadowMode::VSM : ShadowMode::PCF;
    s.adaptiveQuality = useAdaptiveQuality;
    s.cameraFollows = cameraFollows;
    s.sound = useSound;
}
} // namespace

bool optionsShown() { return paused && !showControls; }   // F1's list takes their place
int optionsChosenLine() { return chosen; }
bool optionsWaitingForKey() { return waitingForKey; }

void optionsAction(OptionsAction action)
{
    if (!optionsShown())
        return;
    waitingForKey = false;
    switch (action) {
    case OptionsAction::UP: chosen = (chosen + OPTION_LINE_COUNT - 1) % OPTION_LINE_COUNT; return;
    case OptionsAction::DOWN: chosen = (chosen + 1) % OPTION_LINE_COUNT; return;
    case OptionsAction::BACK: setPaused(false); return;
    case OptionsAction::ACCEPT:
        if (optionKeyAction(chosen) >= 0) {
            waitingForKey = true;
            return;
        }
        break;
    case OptionsAction::DECREASE:
    case OptionsAction::INCREASE:
        break;
    }
    const int direction = action == OptionsAction::DECREASE ? -1 : action == OptionsAction::INCREASE ? 1 : 0;
    captureGlobals(settings);
    const bool wasFullScreen = settings.fullScreen;
    const bool wasAdaptive = settings.adaptiveQuality;
    if (!changeOption(settings, chosen, direction))
        return;
    applySettings();
    // Adaptive quality switched starts from the full scale, as F12 does.
    if (settings.adaptiveQuality != wasAdaptive) {
        qualityController.restart();
        setRenderScale(1.0f);
    }
    if (settings.fullScreen != wasFullScreen && switchFullScreen)
        switchFullScreen(settings.fullScreen);
    saveSettings();
}

void optionsFromPad(MenuAction action)
{
    switch (action) {
    case MenuAction::UP: optionsAction(OptionsAction::UP); break;
    case MenuAction::DOWN: optionsAction(OptionsAction::DOWN); break;
    case MenuAction::LEFT: optionsAction(OptionsAction::DECREASE); break;
    case MenuAction::RIGHT: optionsAction(OptionsAction::INCREASE); break;
    case MenuAction::ACCEPT: optionsAction(OptionsAction::ACCEPT); break;
    case MenuAction::BACK: optionsAction(OptionsAction::BACK); break;
    }
}

bool optionsKey(int key, int action)
{
    if (!optionsShown() || action == GLFW_RELEASE)
        return false;
    if (waitingForKey) {
        // The key the chosen action is to have: any but Escape (which quits) and Enter on its
        // repeat. A key this game has no name for leaves the binding as it was.
        if (action != GLFW_PRESS)
            return true;
        waitingForKey = false;
        if (!keyName(key).empty()) {
            bindKey(settings, static_cast<KeyAction>(optionKeyAction(chosen)), key);
            saveSettings();
        }
        return true;
    }
    switch (key) {
    case GLFW_KEY_UP: optionsAction(OptionsAction::UP); break;
    case GLFW_KEY_DOWN: optionsAction(OptionsAction::DOWN); break;
    case GLFW_KEY_LEFT: optionsAction(OptionsAction::DECREASE); break;
    case GLFW_KEY_RIGHT: optionsAction(OptionsAction::INCREASE); break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        if (action == GLFW_PRESS)
            optionsAction(OptionsAction::ACCEPT);
        break;
    default: break;
    }
    return false;
}

void followCursor(GLFWwindow* window)
{
    const bool free = optionsShown();
    if (free == cursorFree)
        return;
    cursorFree = free;
    waitingForKey = false;
    glfwSetInputMode(window, GLFW_CURSOR, free ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
    // Captured again at the middle: the camera reads the cursor's offset from there.
    if (!free)
        setCursorPos(window, 0.0, 0.0);
}

bool fullScreenAtNextStart() { return !switchFullScreen && settings.fullScreen != startedFullScreen; }

void startSettings(bool windowFromCommandLine, int width, int height, bool fullScreen)
{
    commandLineWindow = windowFromCommandLine;
    startedFullScreen = fullScreen;
    fileWidth = settings.windowWidth;
    fileHeight = settings.windowHeight;
    fileFullScreen = settings.fullScreen;
    if (commandLineWindow) {
        runWidth = settings.windowWidth = width;
        runHeight = settings.windowHeight = height;
        runFullScreen = settings.fullScreen = fullScreen;
    }
}

void applySettings()
{
    useSSAO = settings.ambientOcclusion;
    useShadows = settings.shadows != ShadowMode::OFF;
    useVSM = settings.shadows == ShadowMode::VSM;
    useAdaptiveQuality = settings.adaptiveQuality;
    cameraFollows = settings.cameraFollows;
    useSound = settings.sound;
    if (soundSystem)
        soundSystem->setVolumes(settings.masterVolume / 100.0f, settings.effectsVolume / 100.0f,
                                settings.ambienceVolume / 100.0f);
}

void saveSettings()
{
    captureGlobals(settings);
    Settings written = settings;
    // The command line's window stays this run's alone, as far as the player left it so.
    if (commandLineWindow) {
        if (written.windowWidth == runWidth && written.windowHeight == runHeight) {
            written.windowWidth = fileWidth;
            written.windowHeight = fileHeight;
        }
        if (written.fullScreen == runFullScreen)
            written.fullScreen = fileFullScreen;
    }
    settingsFile.save(written);
}

void keepWindowSize(int width, int height, bool fullScreenNow)
{
    if (width <= 0 || height <= 0 || fullScreenNow)
        return;
    if (width == settings.windowWidth && height == settings.windowHeight)
        return;
    settings.windowWidth = width;
    settings.windowHeight = height;
    saveSettings();
}
