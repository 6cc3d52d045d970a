// Settings: their defaults, the file's text and back, and the options screen's lines.
#include "game/Settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// The key codes only: no GL, no window.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "game/TextFields.h"

namespace {

// Turns a Settings value into the file's text and back, and drives the options screen from that
// same value. parseSettings splits the text into lines and hands each key and value to readEntry,
// which checks the value and stores it; formatSettings writes the same names in the other
// direction. The options screen reads a line through optionText and changes it through
// changeOption, while key lines change through bindKey. Both sides share the tables of key and
// action names, so a name changed there changes in the file and on the screen together. Nothing
// here keeps state: each function works on the Settings it is given.
struct NamedKey {
    int key;
    const char* name;
};

// The keys a player would bind, with the names the file and the screen use. Letters and digits
// are made below.
const NamedKey NAMED_KEYS[] = {
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_LEFT_SHIFT, "Left Shift"},
    {GLFW_KEY_RIGHT_SHIFT, "Right Shift"},
    {GLFW_KEY_LEFT_CONTROL, "Left Ctrl"},
    {GLFW_KEY_RIGHT_CONTROL, "Right Ctrl"},
    {GLFW_KEY_LEFT_ALT, "Left Alt"},
    {GLFW_KEY_RIGHT_ALT, "Right Alt"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_ENTER, "Enter"},
    {GLFW_KEY_BACKSPACE, "Backspace"},
    {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_HOME, "Home"},
    {GLFW_KEY_END, "End"},
    {GLFW_KEY_PAGE_UP, "Page Up"},
    {GLFW_KEY_PAGE_DOWN, "Page Down"},
    {GLFW_KEY_COMMA, ","},
    {GLFW_KEY_PERIOD, "."},
    {GLFW_KEY_SLASH, "/"},
    {GLFW_KEY_SEMICOLON, ";"},
    {GLFW_KEY_APOSTROPHE, "'"},
    {GLFW_KEY_LEFT_BRACKET, "["},
    {GLFW_KEY_RIGHT_BRACKET, "]"},
    {GLFW_KEY_MINUS, "-"},
    {GLFW_KEY_EQUAL, "="},
};

// Indexed by KeyAction, so the order must follow that enum. The names must stay in lower case:
// readEntry lowers the file's key before it compares it with "key " plus one of these.
const char* const ACTION_NAMES[KEY_ACTION_COUNT] = {"walk forward", "walk back", "turn left", "turn right",
                                                    "sprint", "spray", "pause"};

// Also takes the '\r' off a line that ended in "\r\n", since isspace counts it as a space.
std::string trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    // The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can be.
    // Text that is all blanks ends with first equal to last and gives "".
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Takes a copy, so the caller keeps the spelling as written for its messages.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes a plain unsigned number that fills the whole text; value is left as it was when the answer
// is false.
bool parseNumber(const std::string& text, float& value)
{
    // strtod would also take leading blanks, a sign, "inf" and "nan"; asking for a digit or a
    // point first keeps them out.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // otherwise turn a good number away.
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "1.5x", and a lone ".", where strtod converts
    // nothing and leaves end at the start.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(read))
        return false;
    value = static_cast<float>(read);
    return true;
}

// Upper and lower case are the same here. Any other word gives false and leaves value alone, so a
// setting keeps what it had.
bool parseSwitch(const std::string& text, bool& value)
{
    const std::string word = lower(text);
    if (word == "on" || word == "yes" || word == "true" || word == "1") {
        value = true;
        return true;
    }
    if (word == "off" || word == "no" || word == "false" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

// Must give words parseSwitch takes, since formatSettings writes them to the file.
const char* onOff(bool value) { return value ? "on" : "off"; }

// The names here must match the ones readEntry compares a "shadows" value with.
const char* shadowName(ShadowMode mode)
{
    switch (mode) {
    case ShadowMode::PCF: return "pcf";
    case ShadowMode::VSM: return "vsm";
    case ShadowMode::OFF: return "off";
    }
    // Reached only by a value that is none of the enumerators.
    return "pcf";
}

std::string sensitivityText(float value)
{
    // One decimal where it says all (1.0, 1.5, 4.0), two for the quarters.
    char text[16];
    // A value with one decimal gives a whole number of tenths: 1.5 gives 15 and prints "1.5",
    // while 1.25 gives 12.5, half a tenth off, and prints "1.25". The small tolerance allows for
    // float rounding.
    const float tenths = value * 10.0f;
    std::snprintf(text, sizeof text, std::fabs(tenths - std::round(tenths)) < 1e-3f ? "%.1f" : "%.2f",
                  static_cast<double>(value));
    return text;
}

// The sensitivity step nearest to value.
int sensitivityStep(float value)
{
    // Only a strictly smaller distance replaces the choice, so a tie goes to the lower step: 1.75
    // lies midway between 1.5 and 2.0 and gives the index of 1.5.
    int nearest = 0;
    for (int i = 1; i < static_cast<int>(MOUSE_SENSITIVITY_STEPS.size()); ++i)
        if (std::fabs(MOUSE_SENSITIVITY_STEPS[i] - value) < std::fabs(MOUSE_SENSITIVITY_STEPS[nearest] - value))
            nearest = i;
    return nearest;
}

// Returns whether the volume moved, which changeOption passes on as its own answer. At 100 a step
// up is clamped back to 100 and counts as no change.
bool stepVolume(int& volume, int direction)
{
    const int stepped = std::clamp(volume + direction * VOLUME_STEP, 0, 100);
    if (direction == 0 || stepped == volume)
        return false;
    volume = stepped;
    return true;
}

// One "key = value" of the file over settings; "" when it was taken, else why it was not.
std::string readEntry(const std::string& key, const std::string& value, Settings& settings)
{
    // The lowered name is for matching only; messages quote the key and value in the player's own
    // spelling.
    const std::string name = lower(key);
    const std::string quoted = "\"" + key + " = " + value + "\"";
    // The setting is written only after the checks, so a refused value leaves it alone: 85 is
    // refused because 85 % 10 is 5.
    auto volume = [&](int& setting) -> std::string {
        int read = 0;
        if (!parseCount(value, read) || read > 100 || read % VOLUME_STEP != 0)
            return quoted + " is no volume (0 to 100 in steps of 10)";
        setting = read;
        return "";
    };
    auto onOrOff = [&](bool& setting) -> std::string {
        if (!parseSwitch(value, setting))
            return quoted + " is neither on nor off";
        return "";
    };
    if (name == "master volume")
        return volume(settings.masterVolume);
    if (name == "effects volume")
        return volume(settings.effectsVolume);
    if (name == "ambience volume")
        return volume(settings.ambienceVolume);
    if (name == "sound")
        return onOrOff(settings.sound);
    if (name == "mouse sensitivity") {
        float read = 0.0f;
        // The small margin at both ends keeps float rounding from refusing the lowest or the
        // highest step.
        if (!parseNumber(value, read) || read < MOUSE_SENSITIVITY_STEPS.front() - 1e-4f
            || read > MOUSE_SENSITIVITY_STEPS.back() + 1e-4f)
            return quoted + " is no mouse sensitivity (0.25 to 4)";
        // Between the steps it is taken as written; the options step from the nearest.
        settings.mouseSensitivity = read;
        return "";
    }
    if (name == "invert mouse")
        return onOrOff(settings.invertMouse);
    if (name == "full screen")
        return onOrOff(settings.fullScreen);
    // Both sizes share one check; the conditional further down picks which of the two fields is
    // assigned. They have no line on the options screen, so here the file is the way to set them.
    if (name == "window width" || name == "window height") {
        int read = 0;
        if (!parseCount(value, read) || read < MIN_WINDOW_SIZE || read > MAX_WINDOW_SIZE)
            return quoted + " is no window size (" + std::to_string(MIN_WINDOW_SIZE) + " to "
                + std::to_string(MAX_WINDOW_SIZE) + ")";
        (name == "window width" ? settings.windowWidth : settings.windowHeight) = read;
        return "";
    }
    if (name == "adaptive quality")
        return onOrOff(settings.adaptiveQuality);
    if (name == "shadows") {
        const std::string mode = lower(value);
        if (mode == "pcf")
            settings.shadows = ShadowMode::PCF;
        else if (mode == "vsm")
            settings.shadows = ShadowMode::VSM;
        else if (mode == "off")
            settings.shadows = ShadowMode::OFF;
        else
            return quoted + " is no shadow mode (pcf, vsm or off)";
        return "";
    }
    if (name == "ambient occlusion")
        return onOrOff(settings.ambientOcclusion);
    if (name == "camera") {
        const std::string mode = lower(value);
        if (mode == "follows")
            settings.cameraFollows = true;
        else if (mode == "stays")
            settings.cameraFollows = false;
        else
            return quoted + " is no camera (follows or stays)";
        return "";
    }
    // An action name that matches nothing falls out of the loop and is reported as an unknown key
    // at the end.
    if (name.rfind("key ", 0) == 0) {
        for (int action = 0; action < KEY_ACTION_COUNT; ++action) {
            if (name != std::string("key ") + ACTION_NAMES[action])
                continue;
            // One or two key names, with a comma between.
            KeyBinding binding;
            // Splitting drops an empty piece after a last comma, so "W," is one key, but "W,,Up"
            // has an empty piece in the middle and is refused.
            std::istringstream names(value);
            int count = 0;
            for (std::string part; std::getline(names, part, ',');) {
                const int code = keyFromName(trim(part));
                // The count is tested before the store below, so a third key is refused instead of
                // being written past the two slots. One unknown name refuses the whole entry, and
                // the action keeps its earlier keys.
                if (code == 0 || count == 2)
                    return quoted + " is not one or two keys this game knows";
                binding.keys[count++] = code;
            }
            // An empty value yields no pieces at all, so the loop never ran.
            if (count == 0)
                return quoted + " is not one or two keys this game knows";
            settings.keys[action] = binding;
            return "";
        }
    }
    return "unknown key \"" + key + "\"";
}

} // namespace

// Each slot is found through its KeyAction, so the order of these lines does not matter. An action
// left out here would start with no keys, as a KeyBinding begins as {0, 0}.
std::array<KeyBinding, KEY_ACTION_COUNT> Settings::defaultKeys()
{
    std::array<KeyBinding, KEY_ACTION_COUNT> keys;
    keys[static_cast<int>(KeyAction::WALK_FORWARD)].keys = {{GLFW_KEY_W, GLFW_KEY_UP}};
    keys[static_cast<int>(KeyAction::WALK_BACK)].keys = {{GLFW_KEY_S, GLFW_KEY_DOWN}};
    keys[static_cast<int>(KeyAction::TURN_LEFT)].keys = {{GLFW_KEY_A, GLFW_KEY_LEFT}};
    keys[static_cast<int>(KeyAction::TURN_RIGHT)].keys = {{GLFW_KEY_D, GLFW_KEY_RIGHT}};
    keys[static_cast<int>(KeyAction::SPRINT)].keys = {{GLFW_KEY_LEFT_SHIFT, 0}};
    keys[static_cast<int>(KeyAction::SPRAY)].keys = {{GLFW_KEY_F, 0}};
    keys[static_cast<int>(KeyAction::PAUSE)].keys = {{GLFW_KEY_P, 0}};
    return keys;
}

// Compares every field by hand: a field added to Settings must be added here too, or two settings
// that differ only in it count as equal. The sensitivity is compared exactly.
bool Settings::operator==(const Settings& o) const
{
    return masterVolume == o.masterVolume && effectsVolume == o.effectsVolume && ambienceVolume == o.ambienceVolume
        && sound == o.sound && mouseSensitivity == o.mouseSensitivity && invertMouse == o.invertMouse
        && fullScreen == o.fullScreen && windowWidth == o.windowWidth && windowHeight == o.windowHeight
        && adaptiveQuality == o.adaptiveQuality && shadows == o.shadows && ambientOcclusion == o.ambientOcclusion
        && cameraFollows == o.cameraFollows && keys == o.keys;
}

std::string keyName(int key)
{
    // GLFW numbers the letters and the digits in unbroken runs, so the offset from the first one
    // gives the character.
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return std::string(1, static_cast<char>('A' + (key - GLFW_KEY_A)));
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return std::string(1, static_cast<char>('0' + (key - GLFW_KEY_0)));
    for (const NamedKey& named : NAMED_KEYS)
        if (named.key == key)
            return named.name;
    // Also the answer for 0, the empty slot.
    return "";
}

// Case is ignored, so "w" and "left shift" both work. 0 means no such key, which is also the mark
// of an empty slot, so callers must test for it before storing.
int keyFromName(const std::string& name)
{
    // A single character that is neither a letter nor a digit, such as "-", goes on to the table
    // below.
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z')
            return GLFW_KEY_A + (c - 'A');
        if (c >= '0' && c <= '9')
            return GLFW_KEY_0 + (c - '0');
    }
    const std::string wanted = lower(name);
    for (const NamedKey& named : NAMED_KEYS)
        if (lower(named.name) == wanted)
            return named.key;
    return 0;
}

// There is no range check: action must be one of the enumerators.
const char* actionName(KeyAction action) { return ACTION_NAMES[static_cast<int>(action)]; }

// The default separator is the comma readEntry splits at; the options screen passes " / " instead.
std::string bindingText(const KeyBinding& binding, const char* separator)
{
    std::string text;
    for (int key : binding.keys) {
        // An empty slot is skipped along with its separator, so {W, 0} gives "W" with nothing
        // trailing.
        if (key == 0)
            continue;
        if (!text.empty())
            text += separator;
        text += keyName(key);
    }
    return text.empty() ? "none" : text;
}

// Each name written here must be one readEntry knows, or the next read reports it as an unknown
// key and the setting falls back to what it was before the read.
std::string formatSettings(const Settings& s)
{
    std::ostringstream text;
    // Both lines start with '#', which parseSettings skips.
    text << "# VORDELK settings: key = value, one a line. Written by the game whenever a setting changes;\n"
            "# an unknown key or a value out of range is left out, with a line on the console.\n";
    text << "master volume = " << s.masterVolume << "\n";
    text << "effects volume = " << s.effectsVolume << "\n";
    text << "ambience volume = " << s.ambienceVolume << "\n";
    text << "sound = " << onOff(s.sound) << "\n";
    text << "mouse sensitivity = " << sensitivityText(s.mouseSensitivity) << "\n";
    text << "invert mouse = " << onOff(s.invertMouse) << "\n";
    text << "full screen = " << onOff(s.fullScreen) << "\n";
    text << "window width = " << s.windowWidth << "\n";
    text << "window height = " << s.windowHeight << "\n";
    text << "adaptive quality = " << onOff(s.adaptiveQuality) << "\n";
    text << "shadows = " << shadowName(s.shadows) << "\n";
    text << "ambient occlusion = " << onOff(s.ambientOcclusion) << "\n";
    text << "camera = " << (s.cameraFollows ? "follows" : "stays") << "\n";
    for (int action = 0; action < KEY_ACTION_COUNT; ++action)
        text << "key " << ACTION_NAMES[action] << " = " << bindingText(s.keys[action]) << "\n";
    return text.str();
}

// Works in two stages: the bytes are checked first, then the lines are read into copies that are
// handed over only at the end. One bad value costs that entry alone; one malformed line gives up
// the whole text.
bool parseSettings(const std::string& text, Settings& settings, std::vector<std::string>& ignored)
{
    // No text file has a NUL or other control bytes but tabs and line ends.
    for (char c : text) {
        // Through unsigned char, bytes of 0x80 and up, as in UTF-8 text, pass; as a signed char
        // they would be negative and count as control bytes.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    // Entries go into a copy and the notes into a list of their own, so a false return halfway
    // down leaves both of the caller's objects untouched.
    Settings read = settings;
    std::vector<std::string> notes;
    std::istringstream stream(text);
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        // Blank and comment lines are counted too, so the number in a note is the one an editor
        // shows.
        ++number;
        const std::string entry = trim(line);
        if (entry.empty() || entry[0] == '#' || entry[0] == ';')
            continue;
        // The first '=' divides the entry and later ones belong to the value: "key pause = ="
        // binds the Equal key.
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || trim(entry.substr(0, equals)).empty())
            return false;
        // When a key appears twice, the later value that is accepted wins.
        const std::string why = readEntry(trim(entry.substr(0, equals)), trim(entry.substr(equals + 1)), read);
        if (!why.empty())
            notes.push_back("line " + std::to_string(number) + ": " + why + ", ignored");
    }
    // From here the text is accepted. The notes are added after whatever the caller's list already
    // held.
    settings = read;
    ignored.insert(ignored.end(), notes.begin(), notes.end());
    return true;
}

std::string optionText(const Settings& s, int line)
{
    // Key lines are answered first, because the lines after FIRST_KEY have no enumerator of their
    // own for the switch to name.
    const int action = optionKeyAction(line);
    if (action >= 0)
        return std::string(ACTION_NAMES[action]) + ": " + bindingText(s.keys[action], " / ");
    switch (static_cast<OptionLine>(line)) {
    case OptionLine::MASTER_VOLUME: return "master volume: " + std::to_string(s.masterVolume) + " %";
    case OptionLine::EFFECTS_VOLUME: return "effects volume: " + std::to_string(s.effectsVolume) + " %";
    case OptionLine::AMBIENCE_VOLUME: return "ambience volume: " + std::to_string(s.ambienceVolume) + " %";
    case OptionLine::SOUND: return std::string("sound: ") + onOff(s.sound);
    case OptionLine::MOUSE_SENSITIVITY: return "mouse sensitivity: " + sensitivityText(s.mouseSensitivity);
    case OptionLine::INVERT_MOUSE: return std::string("invert mouse: ") + onOff(s.invertMouse);
    case OptionLine::FULL_SCREEN: return std::string("full screen: ") + onOff(s.fullScreen);
    case OptionLine::ADAPTIVE_QUALITY: return std::string("adaptive quality: ") + onOff(s.adaptiveQuality);
    case OptionLine::SHADOWS:
        return std::string("shadows: ")
            + (s.shadows == ShadowMode::PCF ? "PCF" : s.shadows == ShadowMode::VSM ? "VSM" : "off");
    case OptionLine::AMBIENT_OCCLUSION: return std::string("ambient occlusion: ") + onOff(s.ambientOcclusion);
    case OptionLine::CAMERA: return std::string("camera: ") + (s.cameraFollows ? "follows the skunk" : "stays put");
    case OptionLine::FIRST_KEY: break;
    }
    return "";
}

int optionKeyAction(int line)
{
    const int action = line - static_cast<int>(OptionLine::FIRST_KEY);
    return action >= 0 && action < KEY_ACTION_COUNT ? action : -1;
}

// True tells the caller that the setting has a new value; a number already at its end, a key line
// and a line outside the list give false.
bool changeOption(Settings& s, int line, int direction)
{
    // Takes no direction, since Left, Right and Enter all do the same to an on/off, and it reports
    // a change every time.
    auto flip = [](bool& value) {
        value = !value;
        return true;
    };
    switch (static_cast<OptionLine>(line)) {
    case OptionLine::MASTER_VOLUME: return stepVolume(s.masterVolume, direction);
    case OptionLine::EFFECTS_VOLUME: return stepVolume(s.effectsVolume, direction);
    case OptionLine::AMBIENCE_VOLUME: return stepVolume(s.ambienceVolume, direction);
    case OptionLine::MOUSE_SENSITIVITY: {
        if (direction == 0)
            return false;
        const int last = static_cast<int>(MOUSE_SENSITIVITY_STEPS.size()) - 1;
        // From a value between the steps (written by hand) to the next step its way.
        int step = sensitivityStep(s.mouseSensitivity);
        const float nearest = MOUSE_SENSITIVITY_STEPS[step];
        // When the nearest step already lies in the wanted direction it is the target; otherwise
        // one step further is. From 1.1 the nearest is 1.0: Left stops there, Right goes on to
        // 1.25. From 1.2 the nearest is 1.25: Right takes it, Left goes to 1.0.
        if (!(direction > 0 && nearest > s.mouseSensitivity) && !(direction < 0 && nearest < s.mouseSensitivity))
            step = std::clamp(step + direction, 0, last);
        // An exact comparison works because a stepped value is copied straight from the table. It
        // is true at the ends, where the clamp gave the same step again.
        if (MOUSE_SENSITIVITY_STEPS[step] == s.mouseSensitivity)
            return false;
        s.mouseSensitivity = MOUSE_SENSITIVITY_STEPS[step];
        return true;
    }
    case OptionLine::SOUND: return flip(s.sound);
    case OptionLine::INVERT_MOUSE: return flip(s.invertMouse);
    case OptionLine::FULL_SCREEN: return flip(s.fullScreen);
    case OptionLine::ADAPTIVE_QUALITY: return flip(s.adaptiveQuality);
    case OptionLine::AMBIENT_OCCLUSION: return flip(s.ambientOcclusion);
    case OptionLine::CAMERA: return flip(s.cameraFollows);
    // Going back adds 2 instead of taking 1 away, which is the same modulo 3 but keeps the left
    // side of % from going negative: from PCF (0), Left gives 2, OFF, and Right gives 1, VSM.
    case OptionLine::SHADOWS: {
        // F7's order forward (Right, Enter), back with Left.
        const int mode = (static_cast<int>(s.shadows) + (direction < 0 ? 2 : 1)) % 3;
        s.shadows = static_cast<ShadowMode>(mode);
        return true;
    }
    case OptionLine::FIRST_KEY: break;
    }
    return false;
}

// Replaces the action's first key, and the old one is dropped. Only this action's binding is
// touched.
void bindKey(Settings& settings, KeyAction action, int key)
{
    KeyBinding& binding = settings.keys[static_cast<int>(action)];
    // Clears the second slot so that one key does not fill both: with W and Up bound, binding Up
    // leaves Up alone.
    if (binding.keys[1] == key)
        binding.keys[1] = 0;
    binding.keys[0] = key;
}
