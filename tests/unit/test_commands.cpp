// The keyboard commands that need no world: the toggles, the shadow cycle, the filtering and
// mipmap arithmetic, the camera mode and F10, driven through a scripted key state.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "app/Input.h"
#include "globals.h"
#include "render/QualityController.h"

namespace {

std::set<int> heldKeys;
std::vector<GLFWwindow*> askedWindows;

int scriptedKey(GLFWwindow* w, int key)
{
    askedWindows.push_back(w);
    return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE;
}

GLFWwindow* const someWindow = reinterpret_cast<GLFWwindow*>(0x1234);

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        queryKey = scriptedKey;
        heldKeys.clear();
        askedWindows.clear();
        useSSAO = showDebugInfo = useShadows = useAdaptiveQuality = useSound = true;
        useVSM = drawWireframe = useTransparency = useFrustumCulling = debugShadowMap = false;
        textureSamplingMode = 5;
        cameraMode = 0;
        paused = false;
        running = true;
    }
    void TearDown() override
    {
        queryKey = glfwGetKey;
        paused = false;
        running = true;
    }

    // One key event (its key and action do not matter) with these keys held; the output lines.
    std::vector<std::string> event(std::set<int> held, int key = GLFW_KEY_W, int action = GLFW_PRESS)
    {
        heldKeys = std::move(held);
        testing::internal::CaptureStdout();
        keyCallback(someWindow, key, 0, action, 0);
        return lines(testing::internal::GetCapturedStdout());
    }
};

} // namespace

TEST_F(Commands, EachToggleFlipsItsSettingAndSaysTheNewState)
{
    struct Case { int key; bool* setting; const char* enabled; const char* disabled; bool onRepeat; };
    const Case cases[] = {
        {GLFW_KEY_F2, &showDebugInfo, "DEBUG INFO ENABLED", "DEBUG INFO DISABLED", true},
        {GLFW_KEY_F3, &drawWireframe, "DRAW WIREFRAME ENABLED", "DRAW WIREFRAME DISABLED", true},
        {GLFW_KEY_F6, &useSSAO, "SSAO ENABLED", "SSAO DISABLED", true},
        {GLFW_KEY_F8, &useFrustumCulling, "VIEW FRUSTUM CULLING ENABLED", "VIEW FRUSTUM CULLING DISABLED", true},
        {GLFW_KEY_F9, &useTransparency, "TRANSPARENCY ENABLED", "TRANSPARENCY DISABLED", true},
        {GLFW_KEY_F11, &debugShadowMap, "DEBUG DRAW SHADOW MAP ENABLED", "DEBUG DRAW SHADOW MAP DISABLED", true},
        // These restart the quality controller, flip the sound or hold the day: the press only.
        {GLFW_KEY_F12, &useAdaptiveQuality, "ADAPTIVE QUALITY ENABLED", "ADAPTIVE QUALITY DISABLED", false},
        {GLFW_KEY_M, &useSound, "SOUND ENABLED", "SOUND DISABLED", false},
        {GLFW_KEY_P, &paused, "GAME PAUSED", "GAME RESUMED", false},
    };
    for (const Case& c : cases) {
        const bool initial = *c.setting;
        EXPECT_EQ(event({c.key}, c.key), std::vector<std::string>{initial ? c.disabled : c.enabled});
        EXPECT_EQ(*c.setting, !initial);
        if (c.onRepeat) {
            EXPECT_EQ(event({c.key}, c.key, GLFW_REPEAT), std::vector<std::string>{initial ? c.enabled : c.disabled});
            EXPECT_EQ(*c.setting, initial);
        } else {
            // A repeat of the held key, and another key's press while it is held, leave it.
            EXPECT_TRUE(event({c.key}, c.key, GLFW_REPEAT).empty()) << c.enabled;
            EXPECT_TRUE(event({c.key, GLFW_KEY_F3}, GLFW_KEY_F3).size() == 1) << c.enabled;
            EXPECT_EQ(*c.setting, !initial);
            EXPECT_EQ(event({c.key}, c.key), std::vector<std::string>{initial ? c.enabled : c.disabled});
            EXPECT_EQ(*c.setting, initial);
        }
        // The release finds the key up: nothing happens.
        EXPECT_TRUE(event({}, c.key, GLFW_RELEASE).empty());
        EXPECT_EQ(*c.setting, initial);
    }
}

TEST_F(Commands, LosingFocusOrMinimisingPausesAndOnlyPResumes)
{
    paused = false;
    testing::internal::CaptureStdout();
    windowFocusCallback(someWindow, GLFW_TRUE);
    windowIconifyCallback(someWindow, GLFW_FALSE);
    EXPECT_FALSE(paused);
    // A focus-out on the way to the focus: the window has it after the events.
    windowFocusCallback(someWindow, GLFW_FALSE);
    windowFocusCallback(someWindow, GLFW_TRUE);
    confirmFocusLoss(false);
    EXPECT_FALSE(paused);
    // Looked away for real.
    windowFocusCallback(someWindow, GLFW_FALSE);
    EXPECT_FALSE(paused);
    confirmFocusLoss(true);
    EXPECT_TRUE(paused);
    windowIconifyCallback(someWindow, GLFW_TRUE);   // already paused: no second line
    windowFocusCallback(someWindow, GLFW_TRUE);     // focus back: still paused
    confirmFocusLoss(false);
    EXPECT_TRUE(paused);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()), std::vector<std::string>{"GAME PAUSED"});
    EXPECT_EQ(event({GLFW_KEY_P}, GLFW_KEY_P), std::vector<std::string>{"GAME RESUMED"});
    EXPECT_FALSE(paused);
    testing::internal::CaptureStdout();
    windowIconifyCallback(someWindow, GLFW_TRUE);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()), std::vector<std::string>{"GAME PAUSED"});
    paused = false;
}

TEST_F(Commands, ShadowCycleRunsPcfVsmOff)
{
    const std::vector<std::string> expected = {"VSM SHADOWS ENABLED", "SHADOWS DISABLED", "PCF SHADOWS ENABLED",
                                               "VSM SHADOWS ENABLED"};
    const bool shadowsAfter[] = {true, false, true, true};
    const bool vsmAfter[] = {true, true, false, true};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(event({GLFW_KEY_F7}), std::vector<std::string>{expected[i]});
        EXPECT_EQ(useShadows, shadowsAfter[i]) << i;
        EXPECT_EQ(useVSM, vsmAfter[i]) << i;
    }
}

TEST_F(Commands, FilterAndMipmapKeysFromEveryMode)
{
    struct Case { int before; int afterF4; const char* f4; int afterF5; const char* f5; };
    const Case cases[] = {
        {0, 3, "TEXTURE FILTER LINEAR", 1, "MIPMAP FILTER NEAREST"},
        {1, 4, "TEXTURE FILTER LINEAR", 2, "MIPMAP FILTER LINEAR"},
        {2, 5, "TEXTURE FILTER LINEAR", 0, "MIPMAP OFF"},
        {3, 0, "TEXTURE FILTER NEAREST", 4, "MIPMAP FILTER NEAREST"},
        {4, 1, "TEXTURE FILTER NEAREST", 5, "MIPMAP FILTER LINEAR"},
        {5, 2, "TEXTURE FILTER NEAREST", 3, "MIPMAP OFF"},
    };
    for (const Case& c : cases) {
        textureSamplingMode = c.before;
        EXPECT_EQ(event({GLFW_KEY_F4}), std::vector<std::string>{c.f4}) << c.before;
        EXPECT_EQ(textureSamplingMode, c.afterF4);
        textureSamplingMode = c.before;
        EXPECT_EQ(event({GLFW_KEY_F5}), std::vector<std::string>{c.f5}) << c.before;
        EXPECT_EQ(textureSamplingMode, c.afterF5);
    }
}

TEST_F(Commands, F5SaysWhenMipmapsAreSampledAnisotropically)
{
    // 0: the driver offers none; 1: offered but off; above: in use with mipmaps only.
    struct Case { float anisotropy; int before; const char* f5; };
    const Case cases[] = {
        {0.0f, 3, "MIPMAP FILTER NEAREST"},
        {1.0f, 4, "MIPMAP FILTER LINEAR"},
        {4.0f, 3, "MIPMAP FILTER NEAREST, ANISOTROPIC FILTERING 4x"},
        {4.0f, 1, "MIPMAP FILTER LINEAR, ANISOTROPIC FILTERING 4x"},
        {16.0f, 4, "MIPMAP FILTER LINEAR, ANISOTROPIC FILTERING 16x"},
        {4.0f, 5, "MIPMAP OFF"},
        {4.0f, 2, "MIPMAP OFF"},
    };
    const float saved = textureAnisotropy;
    for (const Case& c : cases) {
        textureAnisotropy = c.anisotropy;
        textureSamplingMode = c.before;
        EXPECT_EQ(event({GLFW_KEY_F5}), std::vector<std::string>{c.f5}) << c.anisotropy << " " << c.before;
        // F4's line stays as it was.
        EXPECT_EQ(event({GLFW_KEY_F4}).at(0).find("ANISOTROPIC"), std::string::npos);
    }
    textureAnisotropy = saved;
}

TEST_F(Commands, FilterKeysKeepTheModeInRange)
{
    std::mt19937 keys(11);
    for (int i = 0; i < 500; ++i) {
        const int pick = static_cast<int>(keys() % 3);
        const std::set<int> held = pick == 0 ? std::set<int>{GLFW_KEY_F4}
                                   : pick == 1 ? std::set<int>{GLFW_KEY_F5}
                                               : std::set<int>{GLFW_KEY_F4, GLFW_KEY_F5};
        event(held);
        ASSERT_GE(textureSamplingMode, 0);
        ASSERT_LE(textureSamplingMode, 5);
    }
}

TEST_F(Commands, FromTheStartF4TwiceAndF5ThriceComeBack)
{
    EXPECT_EQ(event({GLFW_KEY_F4}), std::vector<std::string>{"TEXTURE FILTER NEAREST"});
    EXPECT_EQ(textureSamplingMode, 2);
    EXPECT_EQ(event({GLFW_KEY_F4}), std::vector<std::string>{"TEXTURE FILTER LINEAR"});
    EXPECT_EQ(textureSamplingMode, 5);
    EXPECT_EQ(event({GLFW_KEY_F5}), std::vector<std::string>{"MIPMAP OFF"});
    EXPECT_EQ(textureSamplingMode, 3);
    EXPECT_EQ(event({GLFW_KEY_F5}), std::vector<std::string>{"MIPMAP FILTER NEAREST"});
    EXPECT_EQ(textureSamplingMode, 4);
    EXPECT_EQ(event({GLFW_KEY_F5}), std::vector<std::string>{"MIPMAP FILTER LINEAR"});
    EXPECT_EQ(textureSamplingMode, 5);
}

TEST_F(Commands, TabSwitchesOnlyBetweenTheTwoCameraModesSilently)
{
    struct Case { int before; int after; };
    const Case cases[] = {{0, 1}, {1, 0}, {2, 2}, {-1, -1}};
    for (const Case& c : cases) {
        cameraMode = c.before;
        EXPECT_TRUE(event({GLFW_KEY_TAB}).empty());
        EXPECT_EQ(cameraMode, c.after) << c.before;
    }
}

TEST_F(Commands, F10OnlySaysItIsNotThere)
{
    EXPECT_EQ(event({GLFW_KEY_F10}), std::vector<std::string>{"DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED"});
    EXPECT_TRUE(useShadows);
    EXPECT_TRUE(showDebugInfo);
    EXPECT_EQ(textureSamplingMode, 5);
}

TEST_F(Commands, EveryHeldKeyRunsOnAnyEventInTableOrder)
{
    // Held in reverse order of the table; they still run in the table's order. F12 and M run
    // only on their own press, so not on this event.
    const std::vector<std::string> all = event({GLFW_KEY_M, GLFW_KEY_F12, GLFW_KEY_F11, GLFW_KEY_F10, GLFW_KEY_F9, GLFW_KEY_F8,
                                                GLFW_KEY_F7,
                                                GLFW_KEY_F6, GLFW_KEY_F5, GLFW_KEY_F4, GLFW_KEY_F3, GLFW_KEY_F2,
                                                GLFW_KEY_TAB},
                                               GLFW_KEY_A, GLFW_RELEASE);
    const std::vector<std::string> expected = {
        "DEBUG INFO DISABLED", "DRAW WIREFRAME ENABLED", "TEXTURE FILTER NEAREST", "MIPMAP OFF", "SSAO DISABLED",
        "VSM SHADOWS ENABLED", "VIEW FRUSTUM CULLING ENABLED", "TRANSPARENCY ENABLED",
        "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED", "DEBUG DRAW SHADOW MAP ENABLED"};
    EXPECT_EQ(all, expected);
    EXPECT_EQ(cameraMode, 1);
    EXPECT_EQ(textureSamplingMode, 0);   // F4: 5 -> 2, then F5: 2 -> 0
}

TEST_F(Commands, HoldingOneKeyWhilePressingAnother)
{
    // F2 held, then F3 pressed: both run, debug info first.
    EXPECT_EQ(event({GLFW_KEY_F2}, GLFW_KEY_F2), std::vector<std::string>{"DEBUG INFO DISABLED"});
    EXPECT_EQ(event({GLFW_KEY_F2, GLFW_KEY_F3}, GLFW_KEY_F3),
              (std::vector<std::string>{"DEBUG INFO ENABLED", "DRAW WIREFRAME ENABLED"}));
    // F2 released while F3 is still held: wireframe toggles once more.
    EXPECT_EQ(event({GLFW_KEY_F3}, GLFW_KEY_F2, GLFW_RELEASE), std::vector<std::string>{"DRAW WIREFRAME DISABLED"});
    // F6 held while W is pressed: SSAO toggles again on W's event.
    EXPECT_EQ(event({GLFW_KEY_F6}, GLFW_KEY_F6), std::vector<std::string>{"SSAO DISABLED"});
    EXPECT_EQ(event({GLFW_KEY_F6, GLFW_KEY_W}, GLFW_KEY_W), std::vector<std::string>{"SSAO ENABLED"});
    // Keys that are no command do nothing.
    EXPECT_TRUE(event({GLFW_KEY_W, GLFW_KEY_A, GLFW_KEY_ESCAPE, GLFW_KEY_F1}).empty());
}

// Escape's press ends the loop from its own event: a tap between two slow frames is over by the
// time the frame looks at the key, which then finds it up. Nothing else ends the loop here, and
// Escape says nothing.
TEST_F(Commands, EscapesPressEndsTheLoopEvenWhenReleasedBeforeTheFrameLooks)
{
    struct KeyEvent {
        int key;
        int action;
        std::set<int> held;   // the keys down as the event is handled
    };
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;   // in one poll of events, before the frame's test
        bool ends;
    };
    const Case cases[] = {
        {"a tap of Escape", {{GLFW_KEY_ESCAPE, GLFW_PRESS, {GLFW_KEY_ESCAPE}}, {GLFW_KEY_ESCAPE, GLFW_RELEASE, {}}}, true},
        {"Escape pressed with W held", {{GLFW_KEY_ESCAPE, GLFW_PRESS, {GLFW_KEY_W, GLFW_KEY_ESCAPE}},
                                        {GLFW_KEY_ESCAPE, GLFW_RELEASE, {GLFW_KEY_W}}}, true},
        {"Escape's release alone", {{GLFW_KEY_ESCAPE, GLFW_RELEASE, {}}}, false},
        {"a tap of W", {{GLFW_KEY_W, GLFW_PRESS, {GLFW_KEY_W}}, {GLFW_KEY_W, GLFW_RELEASE, {}}}, false},
        {"a tap of Tab, a silent command", {{GLFW_KEY_TAB, GLFW_PRESS, {GLFW_KEY_TAB}}, {GLFW_KEY_TAB, GLFW_RELEASE, {}}}, false},
    };
    for (const Case& c : cases) {
        running = true;
        std::vector<std::string> printed;
        for (const KeyEvent& e : c.events) {
            const std::vector<std::string> lines = event(e.held, e.key, e.action);
            printed.insert(printed.end(), lines.begin(), lines.end());
        }
        EXPECT_EQ(running, !c.ends) << c.name;
        EXPECT_TRUE(printed.empty()) << c.name;
    }
}

TEST_F(Commands, EveryCommandKeyIsReadFromTheEventsWindow)
{
    event({});
    ASSERT_EQ(askedWindows.size(), 13u);   // Tab, Backspace, F, F2..F11 (F12, M and P go by the event)
    for (GLFWwindow* w : askedWindows) {
        EXPECT_EQ(w, someWindow);
    }
}

// F12 either way starts adaptive quality from the full quality: off draws at the full scale
// with every sample, and on judges again from there, the first second unjudged.
TEST_F(Commands, AdaptiveQualityKeyStartsTheControllerFromTheFullScale)
{
    // Frames three times too slow: within four seconds the controller gives something up.
    const auto slowFramesUntilAChange = [] {
        for (int i = 0; i < 40; ++i)
            if (qualityController.addFrame(0.1))
                return true;
        return false;
    };
    qualityController.restart();
    ASSERT_TRUE(slowFramesUntilAChange());
    ASSERT_LT(qualityController.samples(), 4);

    EXPECT_EQ(event({GLFW_KEY_F12}, GLFW_KEY_F12), std::vector<std::string>{"ADAPTIVE QUALITY DISABLED"});
    EXPECT_FALSE(useAdaptiveQuality);
    EXPECT_EQ(qualityController.scale(), 1.0f);
    EXPECT_EQ(qualityController.samples(), 4);

    ASSERT_TRUE(slowFramesUntilAChange());
    EXPECT_EQ(event({GLFW_KEY_F12}, GLFW_KEY_F12), std::vector<std::string>{"ADAPTIVE QUALITY ENABLED"});
    EXPECT_TRUE(useAdaptiveQuality);
    EXPECT_EQ(qualityController.scale(), 1.0f);
    EXPECT_EQ(qualityController.samples(), 4);
    EXPECT_EQ(qualityController.median(), 0.0);
}
