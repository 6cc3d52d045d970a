// Settings: the player's own choices, kept between runs in a small text file a person can read
// and edit (SettingsFile reads and writes it): the three volumes and the sound, the mouse, the
// window, the render settings the F-keys toggle, the skunk camera's behaviour and the key for
// each of the skunk's actions. Plain values and text, no GL and no file access:
//
//     # VORDELK settings: key = value; ...
//     master volume = 80
//     mouse sensitivity = 1.0
//     key walk forward = W, Up
//
// The options screen goes through the same list: one line per setting with its value, and a
// step up or down (or a toggle) for each.
#pragma once

#include <array>
#include <string>
#include <vector>

// The skunk's actions a key is bound to.
enum class KeyAction : int { WALK_FORWARD, WALK_BACK, TURN_LEFT, TURN_RIGHT, SPRINT, SPRAY, PAUSE };
constexpr int KEY_ACTION_COUNT = 7;

// Up to two keys (GLFW key codes; 0: none) do an action: the arrow keys walk and turn too.
struct KeyBinding {
    std::array<int, 2> keys{{0, 0}};
    bool has(int key) const { return key != 0 && (keys[0] == key || keys[1] == key); }
    bool operator==(const KeyBinding& other) const { return keys == other.keys; }
};

// F7's cycle: percentage-closer, variance, none.
enum class ShadowMode : int { PCF, VSM, OFF };

struct Settings {
    int masterVolume = 100;        // per cent, 0..100 in steps of 10: the listener's gain
    int effectsVolume = 100;       // the one-shot sounds' sources
    int ambienceVolume = 100;      // the day's and the night's beds and the chirps
    bool sound = true;             // M: everything silent while off
    float mouseSensitivity = 1.0f; // times the game's own; one of MOUSE_SENSITIVITY_STEPS
    bool invertMouse = false;      // the mouse's vertical axis flipped
    bool fullScreen = true;        // the command line's flag wins for its run
    int windowWidth = 1280;        // the window's size (windowed); the command line's wins for its run
    int windowHeight = 768;
    bool adaptiveQuality = true;   // F12
    ShadowMode shadows = ShadowMode::PCF;   // F7
    bool ambientOcclusion = true;  // F6
    bool cameraFollows = true;     // the skunk's camera eases round behind it; false: it stays put
    std::array<KeyBinding, KEY_ACTION_COUNT> keys = defaultKeys();

    static std::array<KeyBinding, KEY_ACTION_COUNT> defaultKeys();
    bool operator==(const Settings& other) const;
    bool operator!=(const Settings& other) const { return !(*this == other); }
};

// The sensitivity's steps, lowest to highest: 0.25x to 4x.
constexpr std::array<float, 10> MOUSE_SENSITIVITY_STEPS{{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f}};
constexpr int VOLUME_STEP = 10;
// The window sizes a file may ask for.
constexpr int MIN_WINDOW_SIZE = 200;
constexpr int MAX_WINDOW_SIZE = 16384;

// A key's name in the file and on the screen ("W", "Up", "Left Shift", "Space"), and back; ""
// or 0 for a key without one here.
std::string keyName(int key);
int keyFromName(const std::string& name);
// An action's name in the file's keys ("walk forward"), and its keys' text ("W, Up").
const char* actionName(KeyAction action);
std::string bindingText(const KeyBinding& binding, const char* separator = ", ");

// The file's text: every setting, one a line, in a fixed order with a comment line on top.
std::string formatSettings(const Settings& settings);
// Reads a file's text over settings (what the text does not name stays as it was). An unknown
// key or a value that cannot be one of the setting's (out of range, off its steps, not a
// number or a name) is left out, with a line in `ignored` naming it. False, and settings
// untouched, when the text is no settings file at all: a line that is neither blank, a comment
// ('#' or ';') nor "key = value", or bytes no text file has.
bool parseSettings(const std::string& text, Settings& settings, std::vector<std::string>& ignored);

// The options screen's lines, in the order shown: the settings first, then the keys.
enum class OptionLine : int {
    MASTER_VOLUME,
    EFFECTS_VOLUME,
    AMBIENCE_VOLUME,
    SOUND,
    MOUSE_SENSITIVITY,
    INVERT_MOUSE,
    FULL_SCREEN,
    ADAPTIVE_QUALITY,
    SHADOWS,
    AMBIENT_OCCLUSION,
    CAMERA,
    FIRST_KEY   // then one line per KeyAction
};
constexpr int OPTION_LINE_COUNT = static_cast<int>(OptionLine::FIRST_KEY) + KEY_ACTION_COUNT;

// A line's text with its value: "master volume: 80 %", "mouse sensitivity: 1.0",
// "invert mouse: off", "walk forward: W / Up".
std::string optionText(const Settings& settings, int line);
// The key line's action, or -1 when the line is a setting's.
int optionKeyAction(int line);
// Changes a line's setting: direction -1 (Left) or +1 (Right) steps a number down or up (it
// stops at the ends) and flips an on/off; 0 (Enter) flips an on/off and cycles the shadows,
// and leaves numbers alone. True when the setting changed. Key lines change through a key.
bool changeOption(Settings& settings, int line, int direction);
// Binds key to the action as its first key (its second stays, unless it is the same key).
void bindKey(Settings& settings, KeyAction action, int key);
