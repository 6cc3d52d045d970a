// The keyboard commands, the resize and the restart of the built game, driven by real key
// events on the test display. Each launch builds the world (many seconds on software GL), so
// related checks share a launch.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const std::string SENTINEL = "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED\n";

// Reads the game's standard output piece by piece: what one action printed is the text
// that came before the answer to an F10 pressed after it. Key events are handled in the order
// they were sent, so every line of the action comes first. F10's own lines are left out of
// what is returned: presses of F10 still queued from the wait for the first frames may be
// answered late, which must not be taken for the answer to the next press. Nor are the lines of
// adaptive quality, printed whenever it changes the render scale.
class Transcript {
public:
    explicit Transcript(GameProcess& game) : game(game) {}

    // Skips everything printed so far (the version lines, the start-up F10 lines).
    void skipToEnd()
    {
        const std::string out = game.output();
        offset = out.size();
        sentinels = countSentinels(out, 0);
    }

    // Presses F10 and waits for one more of its lines; false when none came (the game
    // stopped answering keys).
    bool pressSentinel(double timeoutSeconds = 30.0)
    {
        game.key("F10");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        for (;;) {
            const size_t count = countSentinels(game.output(), 0);
            if (count > sentinels) {
                sentinels = count;
                return true;
            }
            if (!game.running() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // After an action: what it printed. Two F10 round trips: the second is answered only by
    // a later poll than the first, so a whole frame has also been drawn in the new state.
    std::string printedBy(double timeoutSeconds = 30.0)
    {
        if (!pressSentinel(timeoutSeconds) || !pressSentinel(timeoutSeconds))
            return "<no answer to F10>";
        const std::string out = game.output();
        const size_t last = out.rfind(SENTINEL);
        std::string printed;
        for (size_t start = offset; start < last + SENTINEL.size();) {
            const size_t end = out.find('\n', start) + 1;
            const std::string line = out.substr(start, end - start);
            // The adaptive quality's lines come when it steps, whatever was pressed.
            if (line != SENTINEL && line.rfind("RENDER SCALE: ", 0) != 0)
                printed += line;
            start = end;
        }
        offset = last + SENTINEL.size();
        return printed;
    }

    // Everything printed from the last read on.
    std::string rest() const { return game.output().substr(offset); }

private:
    static size_t countSentinels(const std::string& out, size_t from)
    {
        size_t count = 0;
        for (size_t at = out.find(SENTINEL, from); at != std::string::npos; at = out.find(SENTINEL, at + 1))
            ++count;
        return count;
    }

    GameProcess& game;
    size_t offset = 0;
    size_t sentinels = 0;
};

// A started game whose frame loop answers keys.
void startSmallGame(GameProcess& game, Transcript& transcript)
{
    ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
    transcript.skipToEnd();
}

void quitWithEscape(GameProcess& game)
{
    // Escape held until the game has gone, however long its frames take.
    EXPECT_EQ(game.quit(60.0), 0) << game.errors();
}

struct Press {
    const char* key;        // xdotool key name
    const char* printed;    // the whole output of the press
};

// The software rasteriser offers anisotropic filtering, but the game leaves it unused there
// (its cost is seconds a frame), so F5's lines name no anisotropy.
// From the start state (debug info on, wireframe off, trilinear filtering (mode 5), SSAO
// on, PCF shadows, adaptive quality on, culling, transparency and the shadow-map view off,
// 0 carrots), every command once or round its cycle, each state drawn for at least one frame.
const std::vector<Press> EVERY_COMMAND = {
    {"F2", "DEBUG INFO DISABLED\n"},
    {"F2", "DEBUG INFO ENABLED\n"},
    {"F3", "DRAW WIREFRAME ENABLED\n"},
    {"F3", "DRAW WIREFRAME DISABLED\n"},
    {"F4", "TEXTURE FILTER NEAREST\n"},   // 5 -> 2
    {"F5", "MIPMAP OFF\n"},               // 2 -> 0
    {"F5", "MIPMAP FILTER NEAREST\n"},    // 0 -> 1
    {"F4", "TEXTURE FILTER LINEAR\n"},    // 1 -> 4
    {"F5", "MIPMAP FILTER LINEAR\n"},     // 4 -> 5
    {"F5", "MIPMAP OFF\n"},               // 5 -> 3
    {"F4", "TEXTURE FILTER NEAREST\n"},   // 3 -> 0
    {"F4", "TEXTURE FILTER LINEAR\n"},    // 0 -> 3
    {"F5", "MIPMAP FILTER NEAREST\n"},    // 3 -> 4
    {"F5", "MIPMAP FILTER LINEAR\n"},     // 4 -> 5
    {"F6", "SSAO DISABLED\n"},
    {"F6", "SSAO ENABLED\n"},
    {"F7", "VSM SHADOWS ENABLED\n"},
    {"F7", "SHADOWS DISABLED\n"},
    {"F7", "PCF SHADOWS ENABLED\n"},
    {"F7", "VSM SHADOWS ENABLED\n"},
    {"F7", "SHADOWS DISABLED\n"},
    {"F7", "PCF SHADOWS ENABLED\n"},
    {"F8", "VIEW FRUSTUM CULLING ENABLED\n"},
    {"F8", "VIEW FRUSTUM CULLING DISABLED\n"},
    {"F9", "TRANSPARENCY ENABLED\n"},
    {"F9", "TRANSPARENCY DISABLED\n"},
    {"F11", "DEBUG DRAW SHADOW MAP ENABLED\n"},
    {"F11", "DEBUG DRAW SHADOW MAP DISABLED\n"},
    {"F12", "ADAPTIVE QUALITY DISABLED\n"},
    {"F12", "ADAPTIVE QUALITY ENABLED\n"},
    {"m", "SOUND DISABLED\n"},
    {"m", "SOUND ENABLED\n"},
    {"Tab", ""},   // free camera: no line
    {"Tab", ""},   // and back to the skunk
    {"f", ""},     // the spray costs 3 carrots and the skunk has none: refused, no line
    // Several modes at once: wireframe with the shadow-map view and VSM, then back.
    {"F3", "DRAW WIREFRAME ENABLED\n"},
    {"F11", "DEBUG DRAW SHADOW MAP ENABLED\n"},
    {"F7", "VSM SHADOWS ENABLED\n"},
    {"F9", "TRANSPARENCY ENABLED\n"},
    {"F8", "VIEW FRUSTUM CULLING ENABLED\n"},
    {"F6", "SSAO DISABLED\n"},
    {"F3", "DRAW WIREFRAME DISABLED\n"},
    {"F11", "DEBUG DRAW SHADOW MAP DISABLED\n"},
};

TEST(Commands, EveryCommandPrintsItsLineAndEveryStateDrawsWithoutAnOpenGLError)
{
    if (!requireDisplay()) return;
    GameProcess game({"320", "240", "0"});
    Transcript transcript(game);
    startSmallGame(game, transcript);
    if (HasFatalFailure()) return;
    // An exact transcript: no key repeat, so a press outlasting a stall is answered once.
    const KeyRepeat repeat = KeyRepeat::off();
    ASSERT_TRUE(repeat.applied()) << "xset could not turn key repeat off";

    // F10 itself: its line and nothing else. Presses of F10 made while waiting for the first
    // frames may still be queued and answered now, so the answer is one or more of its lines.
    ASSERT_TRUE(transcript.pressSentinel());
    const std::string answer = transcript.rest();
    ASSERT_GE(answer.size(), SENTINEL.size());
    EXPECT_EQ(answer.size() % SENTINEL.size(), 0u) << answer;
    for (size_t at = 0; at + SENTINEL.size() <= answer.size(); at += SENTINEL.size())
        EXPECT_EQ(answer.substr(at, SENTINEL.size()), SENTINEL);
    EXPECT_EQ(transcript.printedBy(), "");

    for (const Press& press : EVERY_COMMAND) {
        ASSERT_TRUE(game.key(press.key)) << press.key;
        EXPECT_EQ(transcript.printedBy(), press.printed) << "after " << press.key;
    }

    quitWithEscape(game);
    const std::string errors = game.errors();
    EXPECT_EQ(errors.find("ERROR: OpenGL Error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
}

struct HeldKeys {
    const char* name;
    std::vector<std::string> events;   // sent together, well inside the key-repeat delay
    const char* printed;
};

// Every key event runs every held command key again, in the table's order (Tab, Backspace,
// F, F2 ... F11), whichever key the event is for and whether it is a press or a release.
const std::vector<HeldKeys> HELD_KEYS = {
    {"PressedAgainstTableOrder",
     {"keydown F9", "keydown F3", "keydown F2", "keyup F2", "keyup F3", "keyup F9"},
     "TRANSPARENCY ENABLED\n"                                                      // F9 down
     "DRAW WIREFRAME ENABLED\nTRANSPARENCY DISABLED\n"                             // F3 down
     "DEBUG INFO DISABLED\nDRAW WIREFRAME DISABLED\nTRANSPARENCY ENABLED\n"        // F2 down
     "DRAW WIREFRAME ENABLED\nTRANSPARENCY DISABLED\n"                             // F2 up
     "TRANSPARENCY ENABLED\n"},                                                    // F3 up
    {"FilterAndMipmapTogether",   // from mode 5
     {"keydown F4", "keydown F5", "keyup F4", "keyup F5"},
     "TEXTURE FILTER NEAREST\n"                   // F4 down: 5 -> 2
     "TEXTURE FILTER LINEAR\nMIPMAP OFF\n"         // F5 down: 2 -> 5, 5 -> 3
     "MIPMAP FILTER NEAREST\n"},   // F4 up: 3 -> 4
    {"HoldingSSAOWhileWalking",
     {"keydown F6", "keydown w", "keyup w", "keyup F6"},
     "SSAO DISABLED\nSSAO ENABLED\nSSAO DISABLED\n"},
    {"ShadowCycleWithDebugInfo",   // debug info is off after the first row
     {"keydown F7", "keydown F2", "keyup F7", "keyup F2"},
     "VSM SHADOWS ENABLED\n"                      // F7 down
     "DEBUG INFO ENABLED\nSHADOWS DISABLED\n"      // F2 down, F2 before F7
     "DEBUG INFO DISABLED\n"},                    // F7 up
    {"RefusedSprayBesideAToggle",   // F runs before F11 but prints nothing without carrots
     {"keydown F11", "keydown f", "keyup f", "keyup F11"},
     "DEBUG DRAW SHADOW MAP ENABLED\nDEBUG DRAW SHADOW MAP DISABLED\nDEBUG DRAW SHADOW MAP ENABLED\n"},
};

TEST(Commands, HeldKeysRunInTheTableOrderOnEveryKeyEvent)
{
    if (!requireDisplay()) return;
    GameProcess game({"320", "240", "0"});
    Transcript transcript(game);
    startSmallGame(game, transcript);
    if (HasFatalFailure()) return;
    std::optional<KeyRepeat> repeat(KeyRepeat::off());   // exact transcripts first
    ASSERT_TRUE(repeat->applied()) << "xset could not turn key repeat off";

    for (const HeldKeys& held : HELD_KEYS) {
        ASSERT_TRUE(game.keyEvents(held.events)) << held.name;
        EXPECT_EQ(transcript.printedBy(), held.printed) << held.name;
    }

    // A key held past the repeat delay toggles again on every repeat event, one line each:
    // repeat on, after 250 ms, 10 a second, so 1.5 s of holding makes about a dozen.
    repeat.reset();
    repeat.emplace(KeyRepeat::on(250, 10));
    ASSERT_TRUE(repeat->applied()) << "xset could not set the key repeat";
    game.holdKey("F6", 1.5);
    const std::string repeated = transcript.printedBy();
    std::vector<std::string> lines;
    for (size_t start = 0; start < repeated.size();) {
        const size_t end = repeated.find('\n', start);
        if (end == std::string::npos) break;
        lines.push_back(repeated.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_GE(lines.size(), 3u) << repeated;
    for (size_t i = 0; i < lines.size(); ++i) {
        // SSAO was off after the rows above; the first press turns it on.
        EXPECT_EQ(lines[i], i % 2 == 0 ? "SSAO ENABLED" : "SSAO DISABLED") << "line " << i << " of\n" << repeated;
    }

    quitWithEscape(game);
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}

// The game window as a picture, through the display (what a player would see).
struct Screenshot {
    int width = 0;
    int height = 0;
    int distinctColours = 0;
};

Screenshot captureWindow(GameProcess& game, const std::string& name)
{
    Screenshot shot;
    const std::string windowId = game.windowId();
    if (windowId.empty()) return shot;

    const std::string path = testOutputPath(name + ".png");
    if (runCommand("import -window " + windowId + " " + path + " >/dev/null 2>&1") != 0) return shot;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded) return shot;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    shot.width = static_cast<int>(FreeImage_GetWidth(image));
    shot.height = static_cast<int>(FreeImage_GetHeight(image));
    std::vector<bool> seen(1 << 15, false);   // 5 bits a channel is enough to tell a picture from a fill
    for (int y = 0; y < shot.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < shot.width; ++x) {
            const int key = (row[x * 3 + FI_RGBA_RED] >> 3) << 10 | (row[x * 3 + FI_RGBA_GREEN] >> 3) << 5
                | (row[x * 3 + FI_RGBA_BLUE] >> 3);
            if (!seen[key]) {
                seen[key] = true;
                ++shot.distinctColours;
            }
        }
    }
    FreeImage_Unload(image);
    return shot;
}

TEST(Commands, ResizeAndRestartKeepTheGameDrawingAndEscapeEndsIt)
{
    if (!requireDisplay()) return;
    GameProcess game({"320", "240", "0"});
    Transcript transcript(game);
    startSmallGame(game, transcript);
    if (HasFatalFailure()) return;
    const KeyRepeat repeat = KeyRepeat::off();   // an exact transcript
    ASSERT_TRUE(repeat.applied()) << "xset could not turn key repeat off";

    struct Size { int width, height; };
    for (const Size& size : {Size{400, 300}, Size{256, 320}, Size{320, 240}}) {
        const std::string label = std::to_string(size.width) + "x" + std::to_string(size.height);
        ASSERT_TRUE(game.resizeWindow(size.width, size.height)) << label;
        EXPECT_EQ(transcript.printedBy(),
                  "FRAMEBUFFER RESIZED: " + std::to_string(size.width) + ", " + std::to_string(size.height) + "\n")
            << label;
        // Another frame at the new size, then look at it.
        EXPECT_EQ(transcript.printedBy(), "");
        const Screenshot shot = captureWindow(game, "e2e-resized-" + label);
        EXPECT_EQ(shot.width, size.width) << label;
        EXPECT_EQ(shot.height, size.height) << label;
        EXPECT_GT(shot.distinctColours, 20) << label << ": the window holds no picture";
    }

    ASSERT_TRUE(game.key("BackSpace"));
    EXPECT_EQ(transcript.printedBy(), "GAME RESTARTED\n");
    EXPECT_EQ(transcript.printedBy(), "");   // the new game runs and answers keys

    quitWithEscape(game);
    const std::string errors = game.errors();
    EXPECT_EQ(errors.find("ERROR in SSAOPostprocessor"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR: OpenGL Error"), std::string::npos) << errors;
    EXPECT_EQ(errors, "");
}

} // namespace
