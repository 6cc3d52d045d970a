// Smoke particles: emission arithmetic, ageing and removal, back-to-front order, the instance
// buffer filled once per drawn frame, respawn, and a rendered cloud for review.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "globals.h"
#include "render/ParticleSystem.h"

namespace {
// At the fixture's 100 particles a second, a step of this length is worth 1.67 particles.
const float frame60 = 1.0f / 60.0f;

// The path is relative to the working directory. The check is not fatal, so a missing file marks
// the test as failed but the path is still returned.
std::string smokePath()
{
    const std::string path = "../data/models/skunk/smoke.png";
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path << " is made by the asset generator at build time";
    return path;
}

// Holds one emitter and one camera for each test. Tests either let respawn and updateParticles
// emit, or place particles by hand with addParticle while the emitter is still stopped, so that no
// random ones mix in.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can use smoke
        // without checking for a context themselves.
        if (!requireGL())
            GTEST_SKIP();
        // The numbers are 100 particles a second, a life of 15 seconds and a gravity factor of
        // -0.05, which the expectations below work from.
        smoke = std::make_unique<ParticleSystem>(glm::mat4(1.0f), smokePath(), 100.0f, 15.0f, -0.05f);
        // The eye is at z = 10 and looks along -z, so a point's depth is 10 - z whatever its x and
        // y.
        view = glm::lookAt(glm::vec3(0.0f, 2.0f, 10.0f), glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    }

    // Goes straight into the system's list, past the emission and its random draws. The shared
    // pointer returned lets a test look at the particle after the list was sorted or has dropped
    // it.
    std::shared_ptr<Particle> addParticle(const glm::vec3& position, float life)
    {
        auto particle = std::make_shared<Particle>();
        particle->position = position;
        particle->life = life;
        smoke->particles.push_back(particle);
        return particle;
    }

    // The instance buffer's contents as uploaded by the last update.
    std::vector<float> instanceData(size_t floats) const
    {
        // Filled with -1, so that floats the read leaves untouched stand out from the life
        // fractions and positions expected.
        std::vector<float> data(floats, -1.0f);
        glBindBuffer(GL_ARRAY_BUFFER, smoke->instanceVBO);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), data.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return data;
    }

    std::unique_ptr<ParticleSystem> smoke;
    glm::mat4 view{1.0f};
};

TEST_F(ParticleSystemTest, NothingExistsOrEmitsBeforeTheFirstRespawn)
{
    EXPECT_TRUE(smoke->spawningStopped);
    for (int k = 0; k < 10; ++k)
        smoke->updateParticles(frame60);
    EXPECT_TRUE(smoke->particles.empty());
    // The accumulator still has its value from before the first respawn, which sets it to 0.
    EXPECT_FLOAT_EQ(smoke->spawnAccumulator, -1.0f) << "a stopped emitter does not accumulate";
}

TEST_F(ParticleSystemTest, BurstAt60FramesPerSecondEmitsTwoPerUpdateUntilThirty)
{
    smoke->respawn(glm::vec3(0.0f));
    for (int update = 1; update <= 15; ++update) {
        // A step gives 100 / 60 + 0.5 = 2.17, so two whole particles. The fraction must not add
        // up: carrying 0.17 over each time would yield a third particle by about the sixth update.
        smoke->updateParticles(frame60);
        ASSERT_EQ(smoke->particles.size(), static_cast<size_t>(2 * update)) << "update " << update;
        // Still running after the 15th update, although that one brings the list to 30: the stop
        // comes with the next update, not with the last particle.
        ASSERT_FALSE(smoke->spawningStopped);
    }
    smoke->updateParticles(frame60);
    EXPECT_EQ(smoke->particles.size(), 30u);
    EXPECT_TRUE(smoke->spawningStopped) << "the 16th update finds the list full";

    smoke->updateParticles(frame60);
    EXPECT_EQ(smoke->particles.size(), 30u) << "emission does not resume by itself";
}

TEST_F(ParticleSystemTest, EmittedVelocityTakesTheThreeDrawsInOrderAndDriftsUp)
{
    // The three draws are read ahead, then the same seed is set again so that the emitter gets the
    // same numbers. A draw added or reordered in the emission breaks the expectation below.
    seedGameRand(4242);
    const float r1 = static_cast<float>(gameRand());
    const float r2 = static_cast<float>(gameRand());
    const float r3 = static_cast<float>(gameRand());
    seedGameRand(4242);

    smoke->respawn(glm::vec3(0.0f));
    const float dt = 0.01f;   // 100 * 0.01 + 0.5 = 1.5: exactly one particle
    smoke->updateParticles(dt);
    ASSERT_EQ(smoke->particles.size(), 1u);
    const Particle& particle = *smoke->particles.front();

    const float lift = dt * 9.81f * 0.05f;   // the negative gravity factor pulls upwards
    // The first draw goes to z and the third to x. With draws from 0 to 32767, x and z run from
    // -0.2 * 3 = -0.6 to 0.8 * 3 = 2.4, and y from 0 to 3 before the lift.
    const glm::vec3 expected((r3 / 32767.0f - 0.2f) * 3.0f, (r2 / 32767.0f) * 3.0f + lift,
                             (r1 / 32767.0f - 0.2f) * 3.0f);
    EXPECT_NEAR(particle.velocity.x, expected.x, 1e-5f);
    EXPECT_NEAR(particle.velocity.y, expected.y, 1e-5f);
    EXPECT_NEAR(particle.velocity.z, expected.z, 1e-5f);
    EXPECT_NEAR(glm::length(particle.position - expected * dt), 0.0f, 1e-6f) << "moved with the new velocity";
    // A new particle is already aged, lifted and moved by the step that emits it.
    EXPECT_NEAR(particle.life, 15.0f - dt, 1e-5f);
}

TEST_F(ParticleSystemTest, VelocitiesStayInTheirRanges)
{
    smoke->respawn(glm::vec3(0.0f));
    // Sixteen steps fill the list and stop the emission, so the loop below sees a full burst of
    // 30.
    for (int k = 0; k < 16; ++k)
        smoke->updateParticles(frame60);
    for (const auto& particle : smoke->particles) {
        EXPECT_GE(particle->velocity.x, -0.6f);
        EXPECT_LE(particle->velocity.x, 2.4f);
        EXPECT_GE(particle->velocity.y, 0.0f);
        // The 0.5 leaves room for the lift: the oldest particles have gained 16 / 60 * 0.4905 =
        // 0.13 by now.
        EXPECT_LE(particle->velocity.y, 3.0f + 0.5f);
        EXPECT_GE(particle->velocity.z, -0.6f);
        EXPECT_LE(particle->velocity.z, 2.4f);
    }
}

TEST_F(ParticleSystemTest, DeadParticlesLeaveAndTheirSuccessorsAreStillUpdated)
{
    // Dead and living particles alternate. A removal that steps over the element after the erased
    // one would leave successor or last without its update, and their life and velocity would show
    // it.
    auto dying = addParticle(glm::vec3(0.0f, 0.0f, 0.0f), 0.05f);
    auto successor = addParticle(glm::vec3(1.0f, 0.0f, 0.0f), 5.0f);
    auto dyingToo = addParticle(glm::vec3(2.0f, 0.0f, 0.0f), 0.01f);
    auto last = addParticle(glm::vec3(3.0f, 0.0f, 0.0f), 5.0f);
    successor->velocity = glm::vec3(0.0f, 1.0f, 0.0f);
    last->velocity = glm::vec3(0.0f, 1.0f, 0.0f);

    // Longer than the lives of 0.05 and 0.01, so both short-lived particles run out in this one
    // step.
    smoke->updateParticles(0.1f);
    smoke->sortForView(view);

    ASSERT_EQ(smoke->particles.size(), 2u);
    for (const auto& survivor : {successor, last}) {
        EXPECT_NEAR(survivor->life, 4.9f, 1e-5f);
        // The lift is added first and the move uses the result: velocity 1.04905, then position
        // 0.104905.
        EXPECT_NEAR(survivor->velocity.y, 1.0f + 0.1f * 0.4905f, 1e-5f);
        EXPECT_NEAR(survivor->position.y, 0.1f * survivor->velocity.y, 1e-5f);
        // The depth comes from the view, which only sortForView is given here. All lie at z = 0,
        // so it is 10 for each despite their different x.
        EXPECT_NEAR(survivor->cameraDepth, 10.0f, 1e-4f);
    }
}

TEST_F(ParticleSystemTest, ParticlesAreSortedFarthestFirstIntoTheInstanceBuffer)
{
    // Emitter placed in the world; depths follow from view * model.
    smoke->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -5.0f)));
    const float zs[] = {2.0f, -6.0f, 4.0f, -1.0f, 0.5f};
    for (float z : zs)
        addParticle(glm::vec3(0.0f, 0.0f, z), 7.5f);

    // A step of zero moves and ages nothing, so the positions stay as placed and the life stays at
    // 7.5 of 15, the 0.5 read back below.
    smoke->updateParticles(0.0f);
    smoke->sortForView(view);

    ASSERT_EQ(smoke->particles.size(), 5u);
    const float expectedZ[] = {-6.0f, -1.0f, 0.5f, 2.0f, 4.0f};
    // Four floats for an instance: the position, then the fraction of life left.
    const std::vector<float> data = instanceData(5 * 4);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(smoke->particles[i]->position.z, expectedZ[i]);
        // The emitter's shift of -5 adds to the eye's 10: the particle at z = -6 is 21 deep, the
        // one at 4 only 11.
        EXPECT_NEAR(smoke->particles[i]->cameraDepth, 10.0f + 5.0f - expectedZ[i], 1e-4f);
        EXPECT_FLOAT_EQ(data[i * 4 + 2], expectedZ[i]) << "instances in draw order";
        EXPECT_FLOAT_EQ(data[i * 4 + 3], 0.5f) << "life fraction";
    }
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, smoke->instanceVBO);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // 480 bytes, at 16 for the four floats of an instance, although only five particles are alive.
    EXPECT_EQ(bytes, 30 * 16) << "the buffer keeps room for every particle";
}

// A catch-up frame takes many fixed steps and draws once: the steps only simulate, and the
// draw sorts for the frame's own view and fills the buffer once. Seen from the other side, the
// same cloud is drawn in the opposite order.
TEST_F(ParticleSystemTest, StepsSimulateAndEachDrawnFrameSortsAndUploadsOnceForItsView)
{
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    const float zs[] = {2.0f, -6.0f, 4.0f};
    for (float z : zs)
        addParticle(glm::vec3(0.0f, 0.0f, z), 7.5f);
    // Taken as a baseline, so the counts below hold whatever was uploaded before this point.
    const int before = smoke->uploads;
    for (int step = 0; step < 30; ++step)
        smoke->updateParticles(0.0f);
    EXPECT_EQ(smoke->uploads, before) << "a fixed step fills no buffer";

    smoke->drawParticles(view, projection, glm::vec3(1.0f));
    EXPECT_EQ(smoke->uploads, before + 1);
    std::vector<float> data = instanceData(3 * 4);
    EXPECT_FLOAT_EQ(data[2], -6.0f) << "the farthest from the camera at z = 10 first";
    // Index 10 is the z of the third instance: 2 * 4 + 2.
    EXPECT_FLOAT_EQ(data[10], 4.0f);

    const glm::mat4 fromBehind =
        glm::lookAt(glm::vec3(0.0f, 2.0f, -10.0f), glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // From z = -10 the depth is z + 10, so the particle at 4 is now 14 deep and the one at -6 only
    // 4. No step lies between the two draws, so the new order can only come from the draw itself.
    smoke->drawParticles(fromBehind, projection, glm::vec3(1.0f));
    EXPECT_EQ(smoke->uploads, before + 2);
    data = instanceData(3 * 4);
    EXPECT_FLOAT_EQ(data[2], 4.0f) << "the frame's own view decides the order";
    EXPECT_FLOAT_EQ(data[10], -6.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ParticleSystemTest, RespawnDropsEveryParticleAndMovesTheEmitter)
{
    smoke->respawn(glm::vec3(1.0f, 2.0f, 3.0f));
    // More than the 16 steps that fill the list and stop the emitter, so the second respawn starts
    // from a finished burst.
    for (int k = 0; k < 20; ++k)
        smoke->updateParticles(frame60);
    ASSERT_EQ(smoke->particles.size(), 30u);
    ASSERT_TRUE(smoke->spawningStopped);

    smoke->respawn(glm::vec3(-4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(smoke->particles.empty());
    EXPECT_FALSE(smoke->spawningStopped);
    EXPECT_FLOAT_EQ(smoke->spawnAccumulator, 0.0f);
    // Column 3 of a glm matrix is the translation. The upper 3x3 part compared next would show a
    // rotation or scale that slipped in.
    EXPECT_EQ(smoke->modelMatrix[3], glm::vec4(-4.0f, 5.0f, 6.0f, 1.0f));
    EXPECT_EQ(glm::mat3(smoke->modelMatrix), glm::mat3(1.0f)) << "only the translation moves";

    smoke->updateParticles(frame60);
    // Two again, as in a first step after respawn: nothing is left over from the earlier burst.
    EXPECT_EQ(smoke->particles.size(), 2u) << "a new burst starts";
}

// The cloud drawn over a dark sky: nothing before the first respawn, a visible tinted cloud
// after a few seconds of drift, faded into the distance fog's colour beyond its end. Written to
// build/test-output/smoke.png and smoke-in-fog.png for review.
TEST_F(ParticleSystemTest, DrawsNothingBeforeRespawnAndATintedCloudAfter)
{
    const int width = 320, height = 240;
    glViewport(0, 0, width, height);
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 320.0f / 240.0f, 0.1f, 100.0f);
    const glm::vec3 colour(1.0f, 0.55f, 0.5f);
    // Sets the target, clear colour, depth test, culling and blending anew for each picture, so
    // that pictures differ only by the particles and the fog, not by state an earlier draw left
    // behind.
    auto drawFrame = [&]() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.1f, 0.15f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        smoke->drawParticles(view, projection, colour);
        return readFramebuffer(width, height);
    };
    auto countChanged = [&](const Pixels& pixels) {
        int changed = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                changed += pixels.at(x, y, 0) > 60 ? 1 : 0;   // the sky's red is 25
        return changed;
    };

    smoke->updateParticles(frame60);
    // Also shows that the background alone never passes the threshold, so that later counts are
    // smoke only.
    EXPECT_EQ(countChanged(drawFrame()), 0) << "zero instances before respawn";

    smoke->respawn(glm::vec3(-1.0f, 0.0f, 0.0f));
    // Two seconds: the burst is complete after 16 steps, and the rest lets it spread. No particle
    // is near the end of its 15 seconds.
    for (int k = 0; k < 120; ++k)
        smoke->updateParticles(frame60);
    const Pixels cloud = drawFrame();
    EXPECT_TRUE(writePng(testOutputPath("smoke.png"), cloud));
    const int covered = countChanged(cloud);
    EXPECT_GT(covered, 2000) << "the burst covers a good part of the view";
    EXPECT_LT(covered, width * height);
    // The tint: red over blue where the smoke is dense.
    int reddish = 0;
    // The bare sky has red 25 and blue about 76, so it can't count as reddish. The margin of 20
    // leaves out thin smoke that hardly tints it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reddish += cloud.at(x, y, 0) > cloud.at(x, y, 2) + 20 ? 1 : 0;
    EXPECT_GT(reddish, 500);

    // In the distance fog: the same cloud about 10 units off, wholly beyond a fog that ends at
    // 5, is the fog's colour where it shows (green here, to tell it from the tint) and keeps its
    // shape; under a fog that ends far away it keeps its tint.
    smoke->setFog(glm::vec3(0.0f, 1.0f, 0.0f), 5.0f);
    // No update runs between the pictures, so the particles are the same and only the fog differs.
    const Pixels fogged = drawFrame();
    EXPECT_TRUE(writePng(testOutputPath("smoke-in-fog.png"), fogged));
    int reddishInFog = 0, greenish = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            reddishInFog += fogged.at(x, y, 0) > fogged.at(x, y, 2) + 20 ? 1 : 0;
            // Green must lead both other channels by more than 20. The sky's green of about 38 is
            // below its blue, so the background doesn't count here either.
            greenish += fogged.at(x, y, 1) > fogged.at(x, y, 2) + 20 && fogged.at(x, y, 1) > fogged.at(x, y, 0) + 20 ? 1 : 0;
        }
    EXPECT_EQ(reddishInFog, 0) << "the smoke keeps its tint beyond the fog's end";
    // Half the reddish count is enough, since the two tests pick out differently dense parts of
    // the smoke.
    EXPECT_GT(greenish, reddish / 2) << "the smoke does not show in the fog's colour";
    smoke->setFog(glm::vec3(0.0f, 1.0f, 0.0f), 1000.0f);
    const Pixels clear = drawFrame();
    int reddishClear = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reddishClear += clear.at(x, y, 0) > clear.at(x, y, 2) + 20 ? 1 : 0;
    // At about 10 units of 1000 the fog may still tint a little, so a tenth of the reddish pixels
    // may be lost.
    EXPECT_GT(reddishClear, reddish * 9 / 10);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}
