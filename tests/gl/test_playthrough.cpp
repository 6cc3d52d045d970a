// Whole games played in the test process: the world built by init on the hidden test window,
// real physics and the real frame function, stepped at fixed frame times (1/60 s as on a fast
// machine, 1/20 s, and 1/4 s as on the software driver) with the game clock owned by the test
// (through the clock seam), and a scripted player at the keyboard (through the input seam).
// The player wins, is eaten and starves at each frame time, with the same carrots, the same
// game events (what the sound hears, in order; in the win those of the carrots and the end) and
// the same end at all of them, and restarts after each end.
//
// Run alone each test builds its own world; run together they share one and restart between
// games (init runs once per process). The world is fixed by seeding every random source, and
// each game starts with every carrot back where the world placed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "GLTestContext.h"
#include "app/Frame.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Light.h"

namespace {

// ---- the keyboard and mouse the scripted player uses ----
std::set<int> heldKeys;
int scriptedKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }
void stillCursor(GLFWwindow*, double* x, double* y)
{
    *x = 0.0;
    *y = 0.0;
}
void keepCursor(GLFWwindow*, double, double) {}

// ---- the game clock, owned by the test: it reads what the game last set or the test stepped to ----
double gameClock = 0.0;
double scriptedClock() { return gameClock; }
void setScriptedClock(double seconds) { gameClock = seconds; }

// A command key pressed and released, the way GLFW calls back on a key event.
std::string pressCommand(int key)
{
    const std::set<int> steering = heldKeys;
    heldKeys = {key};
    testing::internal::CaptureStdout();
    keyCallback(window, key, 0, GLFW_PRESS, 0);
    heldKeys.clear();
    keyCallback(window, key, 0, GLFW_RELEASE, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    heldKeys = steering;
    return out;
}

const unsigned int WORLD_SEED = 7;
const int VIEW_WIDTH = 128;
const int VIEW_HEIGHT = 96;
// The frame times every game is played at: a fast machine, a slow one, the software driver.
struct FrameRate {
    const char* name;
    double frameTime;   // seconds
};
const FrameRate FRAME_RATES[] = {{"60 fps", 1.0 / 60.0}, {"20 fps", 1.0 / 20.0}, {"4 fps", 1.0 / 4.0}};

bool gamePlayed = false;   // a game has been played in this process: restart before the next

// The carrots as the world placed them, to put back before each game.
std::vector<btRigidBody*> carrotBodiesAtStart;
std::vector<glm::mat4> carrotMatricesAtStart;

// Builds the seeded world once per process; false without a GL context.
bool world()
{
    static bool built = false;
    if (!requireGL()) return false;
    if (!built) {
        built = true;
        glfwGetFramebufferSize(window, &windowWidth, &windowHeight);
        sampleEngine.seed(WORLD_SEED);
        placementSeedOverride = WORLD_SEED;
        seedGameRand(WORLD_SEED);
        queryClock = scriptedClock;
        setClock = setScriptedClock;
        init();
        carrotBodiesAtStart = physicsWorld->carrotBodies;
        for (const auto& carrot : carrots) carrotMatricesAtStart.push_back(carrot->modelMatrix);
        queryKey = scriptedKey;
        queryCursorPos = stillCursor;
        setCursorPos = keepCursor;
        // What a player on a slow machine does first: ambient occlusion off (F6) and the
        // shadow cycle round to off (F7: PCF -> VSM -> off).
        EXPECT_EQ(pressCommand(GLFW_KEY_F6), "SSAO DISABLED\n");
        EXPECT_EQ(pressCommand(GLFW_KEY_F7), "VSM SHADOWS ENABLED\n");
        EXPECT_EQ(pressCommand(GLFW_KEY_F7), "SHADOWS DISABLED\n");
        EXPECT_EQ(pressCommand(GLFW_KEY_F8), "VIEW FRUSTUM CULLING ENABLED\n");
        // And a small window: software rendering pays for every pixel.
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, VIEW_WIDTH, VIEW_HEIGHT);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "FRAMEBUFFER RESIZED: 128, 96\n");
        // And the wheel turned to the narrowest view, which leaves most trees to the culling.
        scrollCallback(window, 0.0, 10.0);
        std::printf("world of seed %u: %zu carrots, %zu trees, %zu bushes\n", WORLD_SEED, carrots.size(), trees.size(),
                    shrubs.size());
    }
    return true;
}

// Every carrot gathered in earlier games back in the world and on the list to find, where it
// was placed, so that each game meets the same world. (A restart keeps them gathered.)
void putGatheredCarrotsBack()
{
    for (btRigidBody* body : physicsWorld->gatheredCarrotBodies) physicsWorld->dynamicsWorld->addRigidBody(body);
    physicsWorld->gatheredCarrotBodies.clear();
    physicsWorld->carrotBodies = carrotBodiesAtStart;
    for (std::size_t i = 0; i < carrots.size(); ++i) carrots[i]->setModelMatrix(carrotMatricesAtStart[i]);
    player->gatheredCarrots.clear();
}

// ---- one game stepped frame by frame ----
struct Game {
    FrameClock clock;
    double frameTime;           // seconds between two frames
    double time;                // the game clock of the next frame
    double lastFrameClock = 0.0;   // the game clock of the last frame
    int frames = 0;
    long drawnSurfaces = 0;
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    std::string errors;
    bool capturing = false;
    std::vector<std::string> events;   // names of the game events recorded, in order (as the sound hears them)

    // Starts a fresh game: the world as init left it, or a restart after an earlier game, with
    // every carrot in place and the eagle's random waits from the same start.
    explicit Game(double frameTime) : frameTime(frameTime), time(frameTime)
    {
        if (gamePlayed) {
            EXPECT_EQ(pressCommand(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
        }
        gamePlayed = true;
        putGatheredCarrotsBack();
        seedGameRand(WORLD_SEED);
        clock.lastFrameTime = queryClock();
        testing::internal::CaptureStderr();
        capturing = true;
    }

    // A game left by a failed assertion still hands the error stream back.
    ~Game()
    {
        if (capturing) testing::internal::GetCapturedStderr();
        heldKeys.clear();
    }

    void frame()
    {
        lastFrameClock = time;
        gameClock = time;
        collectEvents();   // those of commands pressed between frames (a restart, a spray)
        runFrame(clock);
        collectEvents();
        time += frameTime;
        ++frames;
        drawnSurfaces += drawnSurfaceCount;
    }

    void collectEvents()
    {
        for (const GameEvent& event : frameEvents) events.push_back(eventName(event));
        frameEvents.clear();
    }

    // Ends the recording of this game's console errors and prints how long it took.
    void report(const char* name)
    {
        errors = testing::internal::GetCapturedStderr();
        capturing = false;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("%s at %.0f fps: %d frames, %.2f s of game time, %.1f s wall time (%.1f ms a frame, %ld surfaces "
                    "drawn a frame)\n",
                    name, 1.0 / frameTime, frames, frames * frameTime, wall, 1000.0 * wall / std::max(frames, 1),
                    drawnSurfaces / std::max(frames, 1));
        heldKeys.clear();
    }
};

// ---- reading the world ----
glm::vec2 flat(const glm::vec3& v) { return glm::vec2(v.x, v.z); }

glm::vec3 bodyPosition(const btRigidBody* body)
{
    const btVector3& origin = body->getCenterOfMassPosition();
    return glm::vec3(origin.x(), origin.y(), origin.z());
}

// The skunk's heading angle about y, from +z towards +x (the A key turns it up).
float headingOf(const Player& skunk)
{
    const glm::vec3 f = glm::vec3(skunk.modelMatrix[2]);
    return std::atan2(f.x, f.z);
}

float wrapAngle(float a)
{
    while (a > 3.1415927f) a -= 6.2831853f;
    while (a < -3.1415927f) a += 6.2831853f;
    return a;
}

std::vector<std::string> hudTexts()
{
    std::vector<std::string> texts;
    for (const HudLine& line : hudLines(1.0 / 60.0)) texts.push_back(line.text);
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

long countOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::count(names.begin(), names.end(), name);
}

// The game's events make sense in order: a carrot is eaten only after it was gathered and
// before the next is gathered, a retreat only ends a dive, and the ending comes once, last
// (a new day before the game's first event aside).
void expectEventsInOrder(const std::vector<std::string>& events, const std::string& ending)
{
    bool holding = false;
    bool diving = false;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e == "gathered") {
            EXPECT_FALSE(holding) << "gathered while eating, event " << i;
            holding = true;
        } else if (e == "eaten") {
            EXPECT_TRUE(holding) << "eaten without a carrot, event " << i;
            holding = false;
        } else if (e == "dive") {
            EXPECT_FALSE(diving) << "a dive during a dive, event " << i;
            diving = true;
        } else if (e == "retreat") {
            EXPECT_TRUE(diving) << "a retreat without a dive, event " << i;
            diving = false;
        } else if (e == "day started") {
            EXPECT_EQ(i, 0u) << "a new day in the middle of a game";
        }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ending);
    EXPECT_EQ(countOf(events, ending), 1);
    EXPECT_EQ(countOf(events, "ended: won") + countOf(events, "ended: eaten") + countOf(events, "ended: starved"), 1);
}

bool eagleHasCaught() { return eagle->catchDistance > glm::distance(eagle->target, eagle->position()); }

// The last frame as the player saw it, written under the build directory for review (the
// software driver keeps the back buffer's content over the swap of the hidden window).
void savePicture(const std::string& name)
{
    const Pixels pixels = readFramebuffer(windowWidth, windowHeight);
    writePng(testOutputPath(name), pixels);
}

// ---- the scripted player: steers with A/D, walks with W, backs off with S ----

// Something to walk round: a tree's trunk, or the cave's pen (which is entered only from its
// open +z side).
struct Obstacle {
    glm::vec2 centre;
    float clearance;   // distance from the centre the skunk's centre keeps
};

std::vector<Obstacle> obstacles()
{
    std::vector<Obstacle> list;
    for (const auto& tree : trees) list.push_back({flat(tree->position()), 2.0f});
    list.push_back({flat(cave->position()), 3.6f});
    return list;
}

// Where to head next on the way to goal: the goal itself, or a point beside the first
// obstacle that the straight line to it would touch.
glm::vec2 nextWaypoint(const glm::vec2& here, const glm::vec2& goal)
{
    const glm::vec2 line = goal - here;
    const float length = glm::length(line);
    if (length < 1e-3f) return goal;
    const glm::vec2 along = line / length;
    const Obstacle* first = nullptr;
    float firstAt = length;
    static const std::vector<Obstacle> all = obstacles();
    for (const Obstacle& obstacle : all) {
        const glm::vec2 toCentre = obstacle.centre - here;
        const float at = glm::dot(toCentre, along);
        const float aside = std::fabs(toCentre.x * along.y - toCentre.y * along.x);
        // Ahead, before the goal, near the line, and not the one the skunk already stands in.
        if (at > 0.0f && at < firstAt && aside < obstacle.clearance
            && glm::length(toCentre) > obstacle.clearance * 0.9f
            && glm::distance(goal, obstacle.centre) > obstacle.clearance) {
            first = &obstacle;
            firstAt = at;
        }
    }
    if (first == nullptr) return goal;
    // Pass on the side the skunk is already on.
    glm::vec2 side(-along.y, along.x);
    if (glm::dot(here - first->centre, side) < 0.0f) side = -side;
    return first->centre + side * (first->clearance + 1.0f);
}

class Pilot {
public:
    // A key is read once a frame, so a turn comes in whole frames (of 200 degrees a second):
    // the pilot aims no finer than half a frame's turn.
    explicit Pilot(double frameTime) : tolerance(std::max(0.05f, 0.5f * 3.4906585f * static_cast<float>(frameTime))) {}

    // Sets the keys for this frame to head for goal: turn until the heading points at it,
    // walk once it roughly does. Out of the cave and into it through its open side; round
    // trees; backs off and turns when it makes no progress all the same.
    void steer(const glm::vec3& goal, double now)
    {
        heldKeys.clear();
        const glm::vec3 here = player->position();
        if (now < backOffUntil) {
            heldKeys = {GLFW_KEY_S, GLFW_KEY_A};
            return;
        }
        if (now < detourUntil) {
            heldKeys = {GLFW_KEY_W};
            return;
        }
        const glm::vec2 toGoal = routeTo(flat(goal), flat(here)) - flat(here);
        const float wanted = std::atan2(toGoal.x, toGoal.y);
        const float error = wrapAngle(wanted - headingOf(*player));
        if (error > tolerance) heldKeys.insert(GLFW_KEY_A);
        if (error < -tolerance) heldKeys.insert(GLFW_KEY_D);
        if (std::fabs(error) < std::max(0.4f, tolerance + 0.1f)) heldKeys.insert(GLFW_KEY_W);

        // Progress: a walking skunk that moved less than a unit in a second is stuck.
        if (heldKeys.count(GLFW_KEY_W) == 0) {
            progressSince = now;
            progressFrom = here;
        } else if (now - progressSince > 1.0) {
            if (glm::distance(flat(here), flat(progressFrom)) < 1.0f) {
                ++detours;
                backOffUntil = now + 0.5;
                detourUntil = backOffUntil + 0.6;
            }
            progressSince = now;
            progressFrom = here;
        }
    }

    void stand() { heldKeys.clear(); }

    int detours = 0;

private:
    // The pen's door: the lane in front of its open side.
    static glm::vec2 routeTo(const glm::vec2& goal, const glm::vec2& here)
    {
        const glm::vec2 caveAt = flat(cave->position());
        const glm::vec2 door = caveAt + glm::vec2(0.0f, 5.0f);
        const glm::vec2 fromCave = here - caveAt;
        const bool inLane = std::fabs(fromCave.x) < 1.2f && fromCave.y > -2.0f && fromCave.y < 6.0f;
        const bool nearCave = glm::length(fromCave) < 4.0f;
        const bool goalInPen = glm::distance(goal, caveAt) < 1.5f;
        if (goalInPen) {
            return inLane ? goal : nextWaypoint(here, door);
        }
        if (nearCave) {
            // Out through the open side, or straight away from the walls when beside them.
            if (inLane) return door;
            return here + glm::normalize(fromCave) * 3.0f;
        }
        return nextWaypoint(here, goal);
    }

    float tolerance;   // radians of heading error left alone
    double backOffUntil = -1.0;
    double detourUntil = -1.0;
    double progressSince = 0.0;
    glm::vec3 progressFrom = glm::vec3(0.0f);
};

// The nearest carrot that can still be gathered, or null.
const btRigidBody* nearestCarrot()
{
    const btRigidBody* best = nullptr;
    float bestDistance = 1e9f;
    for (const btRigidBody* body : physicsWorld->carrotBodies) {
        const float d = glm::distance(flat(bodyPosition(body)), flat(player->position()));
        if (d < bestDistance) {
            bestDistance = d;
            best = body;
        }
    }
    return best;
}

// The nearest hiding place: a bush, or the cave (its area counts as hidden).
glm::vec3 nearestCover()
{
    glm::vec3 best = cave->position();
    float bestDistance = glm::distance(flat(best), flat(player->position()));
    for (const btRigidBody* body : physicsWorld->bushBodies) {
        const glm::vec3 p = bodyPosition(body);
        const float d = glm::distance(flat(p), flat(player->position()));
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

// What stays of a game after it ended and the restart key was pressed.
void expectRestartedInTheSameWorld(Game& game)
{
    const std::size_t toGather = physicsWorld->carrotBodies.size();
    const std::size_t gathered = physicsWorld->gatheredCarrotBodies.size();
    const int objectsInWorld = physicsWorld->dynamicsWorld->getNumCollisionObjects();
    const std::size_t eaten = player->gatheredCarrots.size();
    const std::size_t eventsBefore = game.events.size();

    EXPECT_EQ(pressCommand(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
    EXPECT_FALSE(gameOver);
    EXPECT_EQ(queryClock(), 0.0);
    EXPECT_EQ(light->position(), lightStartPosition);
    EXPECT_EQ(player->modelMatrix, playerStartMatrix);
    EXPECT_EQ(player->carrotsEaten, 0);
    EXPECT_FALSE(player->isFull);
    EXPECT_EQ(eagle->modelMatrix, eagleStartMatrix);
    EXPECT_EQ(eagle->state, CIRCLING);
    EXPECT_EQ(eagle->circleTimer, 0.0f);
    // Gathered carrots stay gathered: out of the world and off the list of carrots to find.
    EXPECT_EQ(physicsWorld->carrotBodies.size(), toGather);
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies.size(), gathered);
    EXPECT_EQ(physicsWorld->dynamicsWorld->getNumCollisionObjects(), objectsInWorld);
    EXPECT_EQ(player->gatheredCarrots.size(), eaten);

    // The new game runs from a clock at 0: the world moves again and the countdown restarts.
    game.clock.lastFrameTime = 0.0;
    game.time = game.frameTime;
    const glm::vec3 eagleFrom = eagle->position();
    while (game.time <= 0.5) game.frame();
    EXPECT_FALSE(gameOver);
    EXPECT_NE(eagle->position(), eagleFrom);
    EXPECT_NE(light->position(), lightStartPosition);
    EXPECT_LT(glm::distance(player->position(), cave->position()), 2.0f);   // standing at the start
    EXPECT_TRUE(contains(hudTexts(), "time until starvation: 59"));
    EXPECT_TRUE(contains(hudTexts(), "carrots: 0 / 10"));
    // The sound heard the new day begin, before anything of it.
    ASSERT_GT(game.events.size(), eventsBefore);
    EXPECT_EQ(game.events[eventsBefore], "day started");
}

// How a game ended: compared between the frame times.
struct Outcome {
    std::string ending;   // the display's end line
    int gathered = 0;     // carrots gathered in the game
    std::vector<std::string> events;   // the game's events that must not depend on the frame time
    int sprays = 0;       // smoke clouds the scripted player made (not compared)
};

// The game's events, without the new day a restart began it with and without those named in
// left (events that follow the scripted player's route, which the frame time may change).
std::vector<std::string> eventsOfTheGame(const Game& game, const std::set<std::string>& left = {})
{
    std::vector<std::string> events;
    for (std::size_t i = 0; i < game.events.size(); ++i) {
        const std::string& e = game.events[i];
        if ((i == 0 && e == "day started") || left.count(e) != 0) continue;
        events.push_back(e);
    }
    return events;
}

std::string endingLine()
{
    for (const std::string& text : hudTexts())
        if (text.rfind("YOU ", 0) == 0) return text;
    return "no end line";
}

// The picture's name for a game at a frame time, e.g. "playthrough-win-4fps.png".
std::string pictureName(const char* game, double frameTime)
{
    return std::string("playthrough-") + game + "-" + std::to_string(std::lround(1.0 / frameTime)) + "fps.png";
}

void expectTheSameAtEveryFrameTime(const std::vector<Outcome>& outcomes)
{
    ASSERT_EQ(outcomes.size(), std::size(FRAME_RATES));
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].ending, outcomes[0].ending) << FRAME_RATES[i].name << " against " << FRAME_RATES[0].name;
        EXPECT_EQ(outcomes[i].gathered, outcomes[0].gathered) << FRAME_RATES[i].name << " against " << FRAME_RATES[0].name;
        EXPECT_EQ(outcomes[i].events, outcomes[0].events) << FRAME_RATES[i].name << " against " << FRAME_RATES[0].name;
    }
}

void playToWin(double frameTime, Outcome& outcome)
{
    Game game(frameTime);
    Pilot pilot(frameTime);
    const std::size_t carrotsAtStart = physicsWorld->carrotBodies.size();
    ASSERT_GE(carrotsAtStart, 10u);

    int gatherings = 0;
    int hidings = 0;
    int sprays = 0;
    int lastEaten = player->carrotsEaten;
    bool hiding = false;
    while (!gameOver && game.time < 61.0) {
        // A dive: into the nearest cover until the eagle has turned away; smoke when the
        // eagle is already close and the stomach can pay for it.
        if (eagle->state == ATTACKING && !player->isHidden && !player->isInCave) {
            if (!hiding) ++hidings;
            hiding = true;
            const float eagleDistance = glm::distance(eagle->position(), player->position());
            if (eagleDistance < 12.0f && player->carrotsEaten >= player->sprayCost && !player->isSpraying) {
                if (pressCommand(GLFW_KEY_F) == "PARTICLE SYSTEM RESPAWNED\n") ++sprays;
            }
            pilot.steer(nearestCover(), game.time);
        } else if (hiding && eagle->state == ATTACKING) {
            pilot.stand();   // hidden: the attack turns into a retreat
        } else if (player->isFull) {
            hiding = false;
            pilot.steer(cave->position(), game.time);   // home, in through the open side
        } else {
            hiding = false;
            const btRigidBody* carrot = nearestCarrot();
            ASSERT_NE(carrot, nullptr) << "no carrot left with " << player->carrotsEaten << " eaten";
            // While a carrot is eaten the next cannot be gathered: wait beside it.
            if (player->heldCarrot != nullptr
                && glm::distance(flat(bodyPosition(carrot)), flat(player->position())) < 3.0f)
                pilot.stand();
            else
                pilot.steer(bodyPosition(carrot), game.time);
        }
        const EagleState eagleBefore = eagle->state;
        game.frame();
        const glm::vec3 at = player->position();
        if (player->carrotsEaten > lastEaten) {
            ++gatherings;
            std::printf("  %5.2f s: carrot %d gathered at (%.1f, %.1f)\n", game.lastFrameClock, gatherings, at.x, at.z);
        }
        if (eagle->state != eagleBefore)
            std::printf("  %5.2f s: eagle %s, skunk at (%.1f, %.1f)%s\n", game.lastFrameClock,
                        eagle->state == ATTACKING ? "dives" : eagle->state == RETREATING ? "turns away" : "circles again",
                        at.x, at.z, player->isHidden ? ", hidden" : "");
        lastEaten = player->carrotsEaten;
    }
    const double endTime = game.lastFrameClock;
    game.report("win");
    std::printf("win: %d carrots gathered, %d dives hidden from, %d sprays, %d detours around obstacles\n", gatherings,
                hidings, sprays, pilot.detours);
    savePicture(pictureName("win", frameTime));

    // The display's win ended the game, in the cave, full, before the clock ran out.
    ASSERT_TRUE(gameOver) << "still running at " << endTime << " s with " << player->carrotsEaten << " eaten";
    EXPECT_LE(endTime, 59.0);
    EXPECT_TRUE(player->isFull);
    EXPECT_TRUE(player->isInCave);
    EXPECT_LT(glm::distance(player->position(), cave->position()), 2.0f);
    EXPECT_FALSE(eagleHasCaught());
    const std::vector<std::string> texts = hudTexts();
    EXPECT_TRUE(contains(texts, "YOU MADE IT!!!"));
    EXPECT_FALSE(contains(texts, "YOU GOT EATEN =("));
    EXPECT_FALSE(contains(texts, "YOU STARVED =("));
    EXPECT_EQ(gatherings, sprays * player->sprayCost + player->carrotsEaten);
    // A game this long meets the eagle's first dive (after 15 s), and the skunk got away.
    EXPECT_GE(hidings, 1);
    EXPECT_EQ(physicsWorld->carrotBodies.size(), carrotsAtStart - gatherings);
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies.size(), static_cast<std::size_t>(gatherings));
    EXPECT_EQ(game.errors.find("ERROR"), std::string::npos) << game.errors;
    // What the sound heard: every gathering, each carrot eaten (the last may still be in the
    // skunk's paws at the win), every dive and its retreat, every spray, no sprint, the win.
    expectEventsInOrder(game.events, "ended: won");
    EXPECT_EQ(countOf(game.events, "gathered"), gatherings);
    EXPECT_GE(countOf(game.events, "eaten"), gatherings - 1);
    EXPECT_EQ(countOf(game.events, "dive"), hidings);
    EXPECT_EQ(countOf(game.events, "retreat"), hidings);
    EXPECT_EQ(countOf(game.events, "spray"), sprays);
    EXPECT_EQ(countOf(game.events, "sprint"), 0);
    // At 1/4 s the scripted player finds another way through the world than at the faster
    // frame times, meeting other dives: the carrots and the end must agree, the eagle's dives
    // and the smoke need not.
    outcome = {endingLine(), gatherings, eventsOfTheGame(game, {"dive", "retreat", "spray"}), sprays};

    // The world stays frozen while over: frames go on drawing, nothing moves.
    const glm::vec3 skunkAt = player->position();
    const glm::vec3 eagleAt = eagle->position();
    for (int i = 0; i < 10; ++i) game.frame();
    EXPECT_TRUE(gameOver);
    EXPECT_EQ(player->position(), skunkAt);
    EXPECT_EQ(eagle->position(), eagleAt);
    EXPECT_TRUE(contains(hudTexts(), "YOU MADE IT!!!"));

    expectRestartedInTheSameWorld(game);
    EXPECT_EQ(physicsWorld->carrotBodies.size(), carrotsAtStart - gatherings);
}

void standInTheOpen(double frameTime, Outcome& outcome)
{
    Game game(frameTime);
    Pilot pilot(frameTime);
    // Out of the cave through its open side and into the open, away from every bush.
    while (game.time < 2.0) {
        pilot.steer(cave->position() + glm::vec3(0.0f, 0.0f, 20.0f), game.time);
        game.frame();
    }
    pilot.stand();
    bool wasHidden = false;
    double firstAttackAt = -1.0;   // the game clock of the frame the first dive began in
    while (!gameOver && game.time < 61.0) {
        game.frame();
        wasHidden = wasHidden || player->isHidden || player->isInCave;
        if (firstAttackAt < 0.0 && eagle->state == ATTACKING) firstAttackAt = game.lastFrameClock;
    }
    const double endTime = game.lastFrameClock;
    game.report("eaten");
    savePicture(pictureName("eaten", frameTime));

    ASSERT_TRUE(gameOver);
    EXPECT_FALSE(wasHidden);
    EXPECT_TRUE(eagleHasCaught());
    EXPECT_LT(endTime, 59.0);
    // The first dive starts in the frame that takes the circling past 15 s (the eagle adds up
    // the frame times as floats, so that may be the frame at 15 s itself).
    EXPECT_GE(firstAttackAt, 15.0 - 1e-6);
    EXPECT_LE(firstAttackAt, 15.0 + frameTime + 1e-6);
    EXPECT_EQ(eagle->state, ATTACKING);
    // The skunk lies on its side.
    EXPECT_NEAR(player->modelMatrix[1].y, 0.0f, 1e-3f);
    const std::vector<std::string> texts = hudTexts();
    EXPECT_TRUE(contains(texts, "YOU GOT EATEN =("));
    EXPECT_FALSE(contains(texts, "YOU MADE IT!!!"));
    EXPECT_FALSE(contains(texts, "YOU STARVED =("));
    EXPECT_EQ(game.errors.find("ERROR"), std::string::npos) << game.errors;
    // What the sound heard: the one dive, which ended in the eagle's catch.
    expectEventsInOrder(game.events, "ended: eaten");
    ASSERT_GE(game.events.size(), 2u);
    EXPECT_EQ(game.events[game.events.size() - 2], "dive");
    EXPECT_EQ(countOf(game.events, "dive"), 1);
    EXPECT_EQ(countOf(game.events, "retreat"), 0);
    outcome = {endingLine(), static_cast<int>(physicsWorld->gatheredCarrotBodies.size()), eventsOfTheGame(game)};

    expectRestartedInTheSameWorld(game);
}

void hideInTheCave(double frameTime, Outcome& outcome)
{
    Game game(frameTime);
    Pilot pilot(frameTime);
    pilot.stand();
    bool leftCover = false;
    bool eagleDived = false;
    while (!gameOver && game.time < 61.0) {
        game.frame();
        leftCover = leftCover || !player->isInCave;
        eagleDived = eagleDived || eagle->state == ATTACKING;
    }
    const double endTime = game.lastFrameClock;
    game.report("starved");
    savePicture(pictureName("starved", frameTime));

    ASSERT_TRUE(gameOver);
    EXPECT_FALSE(leftCover);
    EXPECT_FALSE(eagleDived);   // a hidden skunk is never attacked
    // The game owns its clock, so the frame that ends it is exactly the first past 59 s.
    EXPECT_GT(endTime, 59.0);
    EXPECT_LE(endTime, 59.0 + frameTime);
    EXPECT_FALSE(eagleHasCaught());
    EXPECT_NEAR(player->modelMatrix[1].y, 0.0f, 1e-3f);
    const std::vector<std::string> texts = hudTexts();
    EXPECT_TRUE(contains(texts, "YOU STARVED =("));
    EXPECT_FALSE(contains(texts, "YOU GOT EATEN =("));
    EXPECT_FALSE(contains(texts, "YOU MADE IT!!!"));
    EXPECT_EQ(game.errors.find("ERROR"), std::string::npos) << game.errors;
    // What the sound heard: nothing happened in the cave, then the day ran out.
    expectEventsInOrder(game.events, "ended: starved");
    EXPECT_EQ(countOf(game.events, "dive"), 0);
    EXPECT_EQ(countOf(game.events, "gathered"), 0);
    outcome = {endingLine(), static_cast<int>(physicsWorld->gatheredCarrotBodies.size()), eventsOfTheGame(game)};

    expectRestartedInTheSameWorld(game);
}

// Plays one kind of game at every frame time and compares how they ended.
template <typename Play>
std::vector<Outcome> playAtEveryFrameTime(Play play)
{
    std::vector<Outcome> outcomes;
    for (const FrameRate& rate : FRAME_RATES) {
        SCOPED_TRACE(rate.name);
        Outcome outcome;
        play(rate.frameTime, outcome);
        if (testing::Test::HasFatalFailure()) return outcomes;
        outcomes.push_back(outcome);
    }
    expectTheSameAtEveryFrameTime(outcomes);
    return outcomes;
}

} // namespace

TEST(PlayThrough, GathersTenCarrotsReturnsToTheCaveAndWinsAtEveryFrameTime)
{
    if (!world()) return;
    const std::vector<Outcome> outcomes = playAtEveryFrameTime(playToWin);
    // Among the frame times the scripted player sprays at least once, so the spray's event is
    // proven (each game's count is checked against its own sprays).
    int sprays = 0;
    for (const Outcome& outcome : outcomes) sprays += outcome.sprays;
    EXPECT_GE(sprays, 1);
}

TEST(PlayThrough, StandingInTheOpenGetsTheSkunkEatenAtEveryFrameTime)
{
    if (!world()) return;
    playAtEveryFrameTime(standInTheOpen);
}

TEST(PlayThrough, HidingInTheCavePastTheDayStarvesAtEveryFrameTime)
{
    if (!world()) return;
    playAtEveryFrameTime(hideInTheCave);
}
