// Where the sounds come from, from the real game state: the seeded world with its sound on
// OpenAL's silent null device, the real frame handing the sound its scene, and OpenAL asked
// afterwards where the listener stands and faces and where the eagle's cry plays. The day's
// ambience follows the sun: the birds at noon, the crickets at night.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <AL/al.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/Input.h"
#include "game/Eagle.h"
#include "game/GameEvents.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "sound/AmbienceMix.h"
#include "sound/SoundSystem.h"

namespace {

const double FRAME = 1.0 / 60.0;

// The seeded world with its sound (on OpenAL's null device), once per process; false
// without a GL context.
bool world()
{
    SeededWorldOptions options;
    options.sound = true;
    return testWorld(options, [] { runSeededFrame(FRAME); });
}

class SoundFromTheGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        ASSERT_NE(soundSystem, nullptr);
        ASSERT_TRUE(soundSystem->isOpen()) << "OpenAL's null device did not open";
        // Each test from a fresh day, the game running and the camera following the skunk.
        restartGame();
        gameOver = false;
        cameraMode = 0;
        useSound = true;
        runSeededFrame(FRAME);
    }
};

glm::vec3 listenerVector(ALenum parameter)
{
    ALfloat value[3] = {};
    alGetListenerfv(parameter, value);
    return glm::vec3(value[0], value[1], value[2]);
}

// The sources OpenAL plays at a place in the world (not at the listener), with their places.
std::vector<glm::vec3> placedSources()
{
    std::vector<glm::vec3> places;
    for (ALuint name = 1; name <= 64 * 64; ++name) {
        if (!alIsSource(name))
            continue;
        ALint relative = AL_FALSE;
        alGetSourcei(name, AL_SOURCE_RELATIVE, &relative);
        if (relative)
            continue;
        ALfloat position[3] = {};
        alGetSourcefv(name, AL_POSITION, position);
        places.emplace_back(position[0], position[1], position[2]);
    }
    return places;
}

} // namespace

// The free camera looks along +x, so its left is -z; the eagle ahead and to that side cries.
// The listener stands at the camera's eye and faces where it looks, the cry plays where the
// eagle is, and so it is heard from the left.
TEST_F(SoundFromTheGame, TheEagleToTheCamerasLeftIsHeardOnTheLeft)
{
    const glm::vec3 eye(5.0f, 12.0f, 5.0f);
    const glm::vec3 left(0.0f, 0.0f, -1.0f);
    const glm::vec3 eaglePlace = eye + glm::vec3(8.0f, 2.0f, 0.0f) + 8.0f * left;
    // Frozen, with the camera and the eagle put where the test wants them.
    gameOver = true;
    cameraMode = 1;
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, eye + glm::vec3(10.0f, 0.0f, 0.0f), glm::vec3(0, 1, 0))));
    player->viewMatrix = camera->inverseModelMatrix;
    eagle->setModelMatrix(glm::translate(glm::mat4(1.0f), eaglePlace));

    // The dive's cry, heard with this frame's scene; the frames after keep it at the eagle.
    std::vector<GameEvent> dive;
    dive.push_back(GameEvent{GameEventType::DIVE_STARTED});
    soundSystem->update(dive, currentSoundScene());
    for (int i = 0; i < 2; ++i)
        runSeededFrame(FRAME);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    const glm::vec3 listener = listenerVector(AL_POSITION);
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    const glm::vec3 facing = glm::normalize(glm::vec3(orientation[0], orientation[1], orientation[2]));
    const glm::vec3 up = glm::normalize(glm::vec3(orientation[3], orientation[4], orientation[5]));
    const glm::vec3 right = glm::normalize(glm::cross(facing, up));
    std::printf("listener at (%.2f, %.2f, %.2f) facing (%.2f, %.2f, %.2f); its right (%.2f, %.2f, %.2f)\n", listener.x,
                listener.y, listener.z, facing.x, facing.y, facing.z, right.x, right.y, right.z);
    EXPECT_LT(glm::distance(listener, eye), 1e-3f) << "the listener is not at the camera's eye";

    bool cryAtTheEagle = false;
    for (const glm::vec3& place : placedSources())
        cryAtTheEagle = cryAtTheEagle || glm::distance(place, eaglePlace) < 1e-3f;
    EXPECT_TRUE(cryAtTheEagle) << "no source plays at the eagle";

    const glm::vec3 toEagle = glm::normalize(eaglePlace - listener);
    EXPECT_LT(glm::dot(toEagle, right), -0.5f) << "the eagle is not heard on the left";
    EXPECT_GT(glm::dot(toEagle, facing), 0.5f) << "the eagle is not heard ahead";
}

// The day's ambience from the sun of the running game: a new game begins in the night with the
// crickets alone; the sun at its noon colour brings the birds alone; in the next night the
// crickets again.
TEST_F(SoundFromTheGame, AtNoonTheBirdsAtNightTheCrickets)
{
    struct Moment {
        const char* name;
        int sunSteps;           // 1/60 s steps of the sun since the restart
        glm::vec3 sky;          // the sun's colour then, which says what time it is
        bool birds;             // the birds alone, else the crickets alone
    };
    const Moment moments[] = {
        {"the first night", 0, glm::vec3(0.3f), false},
        {"noon", 1800, glm::vec3(0.51f, 0.74f, 0.96f), true},
        {"the next night", 3600, glm::vec3(0.3f), false},
    };
    int steps = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        for (; steps < moment.sunSteps; ++steps)
            light->advance(static_cast<float>(FRAME));
        ASSERT_LT(glm::distance(light->currentColor, moment.sky), 0.05f) << "the sun is not where the test thinks";
        const AmbienceMix mix = ambienceMix(currentSoundScene().dayFraction);
        std::printf("%s: birds %.2f, crickets %.2f\n", moment.name, mix.birds, mix.crickets);
        EXPECT_NEAR(mix.birds, moment.birds ? 1.0f : 0.0f, 0.01f);
        EXPECT_NEAR(mix.crickets, moment.birds ? 0.0f : 1.0f, 0.01f);
    }
}
