// Whole games played in the test process: the world built by init on the hidden test window,
// real physics and the real frame function, stepped at fixed frame times (1/60 s as on a fast
// machine, 1/20 s, and 1/4 s as on the software driver) with the game clock owned by the test
// (through the clock seam), and a scripted player at the keyboard (through the input seam).
// The player wins, is eaten and starves at each frame time, with the same carrots, the same
// game events (what the sound hears, in order; in the win those of the carrots and the end) and
// the same end at all of them, and restarts after each end. Every frame runs whole; the frames
// nobody looks at skip only the drawing (see frameLookedAt).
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
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/GameSteps.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "scene/Light.h"

namespace {

// The scripted player holds keys through the seeded world's input seam (heldKeys), and the
// game clock is the seeded world's stepped clock (worldClock).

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

// ---- what is drawn: the frames somebody looks at ----
// A game is thousands of frames, and drawing each through the software rasteriser is most of
// a play-through's time, though only its last picture is kept. The frame draws, through the
// game's drawing seam, the game's first frame, every frame in which something happened (an
// event of the steps it took), every frame of an ended game, and one in DRAWN_EVERY between;
// the others take the path of a minimised window's frames: the same steps, camera and events.
const int DRAWN_EVERY = 60;   // frames: a second of a 60 fps game
int frameOfGame = 0;          // the frame of the running game being played

bool frameLookedAt()
{
    return frameOfGame % DRAWN_EVERY == 0 || !frameEvents.empty() || gameOver;
}

// ---- the keys of each fixed step: recorded from a game at 1/60 s, replayed at any frame time ----
bool recordingKeys = false;            // Game::frame notes the keys held for the step it takes
std::vector<std::set<int>> keysOfStep;   // by the day's step number
bool spraysAllowed = true;             // the scripted player may spray (a command between frames)

// The keys the recorded game held in the step being taken now (read before and after the
// collision step of that step).
int replayedKey(GLFWwindow*, int key)
{
    const long step = dayClock.steps();
    if (step < 0 || step >= static_cast<long>(keysOfStep.size())) return GLFW_RELEASE;
    return keysOfStep[static_cast<std::size_t>(step)].count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE;
}

// The carrots as the world placed them, to put back before each game.
std::vector<btRigidBody*> carrotBodiesAtStart;
std::vector<glm::mat4> carrotMatricesAtStart;

// Builds the seeded world once per process; false without a GL context.
bool world()
{
    SeededWorldOptions options;
    options.seed = WORLD_SEED;
    return testWorld(options, [] {
        carrotBodiesAtStart = physicsWorld->carrotBodies;
        for (const auto& carrot : carrots) carrotMatricesAtStart.push_back(carrot->modelMatrix);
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
    });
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

// How a game stood in the step that ended it: compared between frame times.
struct GameAtItsEnd {
    std::vector<std::pair<std::string, long>> events;   // names and the day's step of each
    glm::vec3 body{0.0f};      // the skunk's sphere
    int carrotsEaten = 0;
    std::size_t gathered = 0;  // carrots taken out of the world
    double day = 0.0;          // the day's game time
    long steps = 0;
    std::string ending;
};
GameAtItsEnd recordedGame;   // the last game played while recording keys

glm::vec3 bodyPosition(const btRigidBody* body);
std::string endingLine();

// ---- one game stepped frame by frame ----
struct Game {
    FrameClock clock;
    double frameTime;           // seconds between two frames
    double time;                // the game clock of the next frame
    double lastFrameClock = 0.0;   // the game clock of the last frame
    int frames = 0;
    int drawnFrames = 0;
    long drawnSurfaces = 0;   // over the drawn frames
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    std::string errors;
    bool capturing = false;
    std::vector<std::string> events;   // names of the game events recorded, in order (as the sound hears them)
    std::vector<std::pair<std::string, long>> stepEvents;   // the same with the day's step of each
    bool ended = false;         // the game has ended (what follows is the next game's start)
    GameAtItsEnd atEnd;

    // Starts a fresh game: the world as init left it, or a restart after an earlier game, with
    // every carrot in place and the eagle's random waits from the same start.
    explicit Game(double frameTime) : frameTime(frameTime), time(frameTime)
    {
        if (gamePlayed) {
            EXPECT_EQ(pressCommand(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
        }
        gamePlayed = true;
        putGatheredCarrotsBack();
        // The smoke's emission from its start (it draws from the eagle's random sequence) and
        // no contact the skunk's sphere kept from the last game (the solver would start from
        // it): every game starts from the same state.
        particleSystem->respawn(particleSystem->position());
        physicsWorld->dynamicsWorld->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
            player->body->getBroadphaseHandle(), physicsWorld->dynamicsWorld->getDispatcher());
        seedGameRand(WORLD_SEED);
        clock.lastFrameTime = queryClock();
        frameDrawFilter = frameLookedAt;
        testing::internal::CaptureStderr();
        capturing = true;
    }

    // A game left by a failed assertion still hands the error stream back.
    ~Game()
    {
        if (capturing) testing::internal::GetCapturedStderr();
        heldKeys.clear();
        frameDrawFilter = nullptr;
    }

    void frame()
    {
        lastFrameClock = time;
        worldClock = time;
        collectEvents();   // those of commands pressed between frames (a restart, a spray)
        const long stepsBefore = dayClock.steps();
        if (recordingKeys && !ended && !gameOver) {
            keysOfStep.resize(static_cast<std::size_t>(stepsBefore) + 1);
            keysOfStep[static_cast<std::size_t>(stepsBefore)] = heldKeys;
        }
        frameOfGame = frames;
        runFrame(clock);
        const bool drawn = frameLookedAt();   // what the drawing seam answered in this frame
        if (recordingKeys && !ended && !gameOver) {
            EXPECT_EQ(dayClock.steps(), stepsBefore + 1) << "a 1/60 s frame is one step";
        }
        collectEvents();
        if (gameOver && !ended) {
            ended = true;
            atEnd.events = stepEvents;
            atEnd.body = bodyPosition(player->body);
            atEnd.carrotsEaten = player->carrotsEaten;
            atEnd.gathered = physicsWorld->gatheredCarrotBodies.size();
            atEnd.day = dayClock.time();
            atEnd.steps = dayClock.steps();
            atEnd.ending = endingLine();
            if (recordingKeys) recordedGame = atEnd;
        }
        time += frameTime;
        ++frames;
        if (drawn) {
            ++drawnFrames;
            drawnSurfaces += drawnSurfaceCount;
        }
    }

    void collectEvents()
    {
        for (const GameEvent& event : frameEvents) {
            events.push_back(eventName(event));
            stepEvents.emplace_back(eventName(event), event.step);
        }
        frameEvents.clear();
    }

    // Ends the recording of this game's console errors and prints how long it took.
    void report(const char* name)
    {
        errors = testing::internal::GetCapturedStderr();
        capturing = false;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("%s at %.0f fps: %d frames (%d drawn), %.2f s of game time, %.1f s wall time (%.1f ms a frame, "
                    "%ld surfaces a drawn frame)\n",
                    name, 1.0 / frameTime, frames, drawnFrames, frames * frameTime, wall,
                    1000.0 * wall / std::max(frames, 1), drawnSurfaces / std::max(drawnFrames, 1));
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
            if (spraysAllowed && eagleDistance < 12.0f && player->carrotsEaten >= player->sprayCost
                && !player->isSpraying) {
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
    // The scripted player reads the world once a frame, so at 1/4 s it finds another way
    // through the world than at the faster frame times, meeting other dives and, on its way
    // home, touching an eleventh carrot or not: the end and the ten carrots it needs must
    // agree; the dives, the smoke and the carrots past the tenth need not. (The same keys in
    // every step play the same game at every frame time: see the replays above.)
    outcome = {endingLine(), std::min(gatherings, player->carrotsNeeded),
               eventsOfTheGame(game, {"dive", "retreat", "spray", "gathered", "eaten"}), sprays};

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

// A recorded game replayed from its keys of each step at one frame time.
GameAtItsEnd replayAt(double frameTime, const char* name)
{
    Game game(frameTime);
    const auto scripted = queryKey;
    queryKey = replayedKey;
    while (!gameOver && game.time < 61.0) game.frame();
    queryKey = scripted;
    game.report(name);
    EXPECT_TRUE(gameOver);
    EXPECT_EQ(game.errors.find("ERROR"), std::string::npos) << game.errors;
    return game.atEnd;
}

// The game's events with their steps, without the new day a restart began it with.
std::vector<std::pair<std::string, long>> eventsOfTheDay(const GameAtItsEnd& game)
{
    std::vector<std::pair<std::string, long>> events = game.events;
    if (!events.empty() && events.front().first == "day started") events.erase(events.begin());
    return events;
}

void expectTheSameGame(const GameAtItsEnd& replayed, const GameAtItsEnd& recorded)
{
    EXPECT_EQ(eventsOfTheDay(replayed), eventsOfTheDay(recorded));
    EXPECT_NEAR(replayed.body.x, recorded.body.x, 1e-4f);
    EXPECT_NEAR(replayed.body.y, recorded.body.y, 1e-4f);
    EXPECT_NEAR(replayed.body.z, recorded.body.z, 1e-4f);
    EXPECT_EQ(replayed.carrotsEaten, recorded.carrotsEaten);
    EXPECT_EQ(replayed.gathered, recorded.gathered);
    EXPECT_EQ(replayed.ending, recorded.ending);
    EXPECT_EQ(replayed.steps, recorded.steps);
    EXPECT_EQ(replayed.day, recorded.day);
}

// The frame times the recorded games are replayed at: a 144 Hz display, 60 fps, a slow
// machine, the software driver.
const FrameRate REPLAY_RATES[] = {
    {"144 fps", 1.0 / 144.0}, {"60 fps", 1.0 / 60.0}, {"20 fps", 1.0 / 20.0}, {"4 fps", 1.0 / 4.0}};

// Every rule runs in the day's fixed steps: the keys of each step, replayed at any frame time,
// play the same game to the step, the same events in the same steps, the eagle's catch included.
TEST(PlayThrough, TheKeysOfEachStepReplayedAtEveryFrameTimePlayTheSameGame)
{
    if (!world()) return;
    struct Recorded {
        const char* name;
        void (*play)(double, Outcome&);
        const char* ending;
    };
    const Recorded games[] = {{"win", playToWin, "ended: won"}, {"eaten", standInTheOpen, "ended: eaten"}};
    for (const Recorded& recorded : games) {
        SCOPED_TRACE(recorded.name);
        keysOfStep.clear();
        recordedGame = GameAtItsEnd();
        recordingKeys = true;
        spraysAllowed = false;   // a command between frames falls on other steps at other frame times
        Outcome outcome;
        recorded.play(1.0 / 60.0, outcome);
        recordingKeys = false;
        spraysAllowed = true;
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_FALSE(recordedGame.events.empty());
        EXPECT_EQ(recordedGame.events.back().first, recorded.ending);
        std::printf("%s recorded: %zu steps of keys, %zu events, ended in step %ld\n", recorded.name, keysOfStep.size(),
                    recordedGame.events.size(), recordedGame.events.back().second);
        for (const FrameRate& rate : REPLAY_RATES) {
            SCOPED_TRACE(rate.name);
            expectTheSameGame(replayAt(rate.frameTime, rate.name), recordedGame);
        }
    }
}

TEST(PlayThrough, GathersTenCarrotsReturnsToTheCaveAndWinsAtEveryFrameTime)
{
    if (!world()) return;
    const std::vector<Outcome> outcomes = playAtEveryFrameTime(playToWin);
    // Each game's spray events are checked against its own sprays; whether the scripted player
    // needs one depends on its route (the spray's event itself is proven in the world's tests).
    int sprays = 0;
    for (const Outcome& outcome : outcomes) sprays += outcome.sprays;
    std::printf("sprays over the frame times: %d\n", sprays);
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

namespace {

// ---- the rules at long frames: the seeded world stepped by the game's own playSteps ----

// A fresh game in the same world with the skunk at rest at its start.
void freshGame()
{
    if (gamePlayed) {
        EXPECT_EQ(pressCommand(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
    }
    gamePlayed = true;
    putGatheredCarrotsBack();
    frameEvents.clear();
    heldKeys.clear();
}

// Frames of frameTime through the game's steps until seconds of game time have passed.
void playFor(double seconds, double frameTime)
{
    const double until = dayClock.time() + seconds - 1e-9;
    while (dayClock.time() < until && !gameOver) playSteps(frameTime);
}

// The terrain's height under (x, z), and whether there is terrain there.
bool groundAt(float x, float z, float& height)
{
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(x, 200, z), btVector3(x, -200, z));
    physicsWorld->dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    if (!ray.hasHit() || ray.m_collisionObject != physicsWorld->terrainBody) return false;
    height = ray.m_hitPointWorld.y();
    return true;
}

// The steepest open place within 40 units of the cave (no tree, bush or carrot within 4),
// and its slope (rise over run).
glm::vec2 steepestPlace(float& slope)
{
    glm::vec2 best(0.0f);
    slope = 0.0f;
    for (float x = -40.0f; x <= 40.0f; x += 2.0f)
        for (float z = -40.0f; z <= 40.0f; z += 2.0f) {
            const glm::vec2 at(x, z);
            if (glm::length(at - flat(cave->position())) < 8.0f) continue;
            bool open = true;
            for (const auto* list : {&trees, &shrubs, &carrots})
                for (const auto& object : *list) open = open && glm::distance(flat(object->position()), at) > 4.0f;
            float h = 0.0f, east = 0.0f, north = 0.0f;
            if (!open || !groundAt(x, z, h) || !groundAt(x + 1.0f, z, east) || !groundAt(x, z + 1.0f, north)) continue;
            const float s = glm::length(glm::vec2(east - h, north - h));
            if (s > slope) {
                slope = s;
                best = at;
            }
        }
    return best;
}

// The sphere put at rest on the ground at place.
void putSkunkAt(const glm::vec2& place)
{
    float h = 0.0f;
    ASSERT_TRUE(groundAt(place.x, place.y, h));
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(place.x, h + 1.0f, place.y));
    player->body->setCenterOfMassTransform(transform);
    player->motionState->setWorldTransform(transform);
    player->body->setLinearVelocity(btVector3(0, 0, 0));
    player->body->setAngularVelocity(btVector3(0, 0, 0));
}

} // namespace

// The rules keep their times however long the frames are: each is within one step of what it
// is at 60 fps, where a rule that takes the frame's time in one piece would drop or pile up
// the frames' overshoot.
TEST(PlayThrough, TheRulesKeepTheirTimesAtLongFrames)
{
    if (!world()) return;
    const double step = FixedStep::STEP;
    glm::vec3 stoppedAt60(0.0f);
    long eatenAt60 = 0;   // steps
    long burntAt60 = 0;   // steps
    for (const double frameTime : {1.0 / 60.0, 1.0 / 144.0, 1.0 / 20.0, 0.3, 0.5}) {
        SCOPED_TRACE(std::to_string(frameTime) + " s frames");

        // Eating: a carrot in the skunk's paws lasts 1.75 s, to the step at every frame time
        // (it drops in the step after its timer reached the duration).
        freshGame();
        playFor(0.5, frameTime);
        player->heldCarrot = carrots.front().get();
        const long eatingFrom = dayClock.steps();
        long eatenIn = -1;
        while (eatenIn < 0 && dayClock.steps() < eatingFrom + 300) {
            playSteps(frameTime);
            for (const GameEvent& event : frameEvents)
                if (event.type == GameEventType::CARROT_EATEN) eatenIn = event.step;
            frameEvents.clear();
        }
        EXPECT_NEAR((eatenIn - eatingFrom) * step, 1.75, step + 1e-6);
        if (frameTime == 1.0 / 60.0) eatenAt60 = eatenIn - eatingFrom;
        EXPECT_EQ(eatenIn - eatingFrom, eatenAt60);

        // Sprint: moving at sprint speed burns one carrot each second; the frame in which the
        // carrot goes holds the step in which it goes at 60 fps.
        freshGame();
        player->carrotsEaten = 5;
        heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
        const long sprintFrom = dayClock.steps();
        long burntAfter = -1;   // steps taken before the frame that burnt it
        long burntBy = -1;      // steps taken by its end
        while (player->carrotsEaten == 5 && dayClock.steps() < sprintFrom + 300) {
            burntAfter = dayClock.steps();
            playSteps(frameTime);
            burntBy = dayClock.steps();
        }
        heldKeys.clear();
        if (frameTime == 1.0 / 60.0) {
            burntAt60 = burntBy - sprintFrom;
            EXPECT_NEAR(burntAt60 * step, 1.0, step + 1e-6);
        }
        EXPECT_LT(burntAfter - sprintFrom, burntAt60);
        EXPECT_GE(burntBy - sprintFrom, burntAt60);

        // W released: the skunk stops where it does at 60 fps, within one step's walk.
        freshGame();
        heldKeys = {GLFW_KEY_W};
        playFor(1.5, frameTime);   // whole frames at every frame time here
        heldKeys.clear();
        playFor(1.5, frameTime);
        const glm::vec3 stopped = bodyPosition(player->body);
        playFor(1.5, frameTime);
        EXPECT_LT(glm::distance(bodyPosition(player->body), stopped), 0.01f) << "rolled on after stopping";
        if (frameTime == 1.0 / 60.0) stoppedAt60 = stopped;
        EXPECT_LT(glm::distance(stopped, stoppedAt60), 8.0f * step) << "60 fps stopped at z " << stoppedAt60.z;
        EXPECT_GT(glm::distance(flat(stopped), flat(cave->position())), 5.0f) << "it walked out of the pen";

        // Idle on the steepest open slope near the cave: it stands still.
        freshGame();
        float slope = 0.0f;
        const glm::vec2 place = steepestPlace(slope);
        EXPECT_GT(slope, 0.15f) << "a slope to stand on";
        putSkunkAt(place);
        playFor(0.5, frameTime);   // settles onto the ground
        const glm::vec3 standing = bodyPosition(player->body);
        playFor(3.0, frameTime);
        EXPECT_LT(glm::distance(bodyPosition(player->body), standing), 0.02f) << "slope " << slope;
    }
}
