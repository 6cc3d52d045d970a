// The follow camera's arithmetic (no GL, no world): the anchor's offset from the skunk left as it
// is unless the mouse or the walk turns it, the mouse at once, the ease round behind the heading
// at every frame rate, the pitch short of the vertical, the day's start behind the skunk.
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "game/FollowCamera.h"

namespace {

const float DEGREE = glm::pi<float>() / 180.0f;
const glm::vec3 FACING_PLUS_Z(0.0f, 0.0f, 1.0f);   // the skunk at the start, facing the opening
const glm::vec2 STILL(0.0f);

float yawOf(const glm::vec3& offset) { return std::atan2(offset.x, offset.z); }
float pitchOf(const glm::vec3& offset) { return std::atan2(offset.y, glm::length(glm::vec2(offset.x, offset.z))); }
// An offset of the given length, yaw (0: on +z) and pitch (over the skunk's horizon).
glm::vec3 offsetAt(float distance, float yaw, float pitch)
{
    return distance * glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
}
// How far (radians, 0..pi) the anchor is from straight behind a skunk with this heading.
float offBehind(const glm::vec3& offset, const glm::vec3& heading)
{
    return std::fabs(FollowCamera::shortestTurn(yawOf(offset), std::atan2(-heading.x, -heading.z)));
}

TEST(FollowCamera, NothingButTheMouseOrTheWalkTurnsTheAnchor)
{
    struct Case {
        std::string name;
        glm::vec3 heading;
        bool walking;
        float frameTime;
    };
    const std::vector<Case> cases = {
        {"standing, facing away from the anchor", FACING_PLUS_Z, false, 1.0f / 60.0f},
        {"standing, turned side-on to the anchor", {1.0f, 0.0f, 0.0f}, false, 0.25f},
        {"walking, already behind", FACING_PLUS_Z, true, 1.0f / 60.0f},
        {"walking, but no time passed", {1.0f, 0.0f, 0.0f}, true, 0.0f},
        {"walking, a heading with no direction on the ground", {0.0f, 1.0f, 0.0f}, true, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowCamera follow;
        const glm::vec3 offset(0.0f, 2.0f, -6.0f);
        EXPECT_EQ(follow.follow(offset, c.heading, c.walking, STILL, c.frameTime), offset);
    }
}

TEST(FollowCamera, TheEaseMakesUpTheSameShareOfTheTurnAtEveryFrameRate)
{
    // The skunk turned away from the anchor by `gap` and walks on for a second: the anchor comes
    // round behind it, a little more each frame, never past it, keeping its distance and pitch,
    // and is as far round after the second at 60 frames a second as at 4.
    const float remaining = std::exp(-1.0f / FollowCamera::FOLLOW_TIME);   // share of the gap left after 1 s
    for (const float gap : {30.0f * DEGREE, 90.0f * DEGREE, 179.0f * DEGREE}) {
        for (const int framesPerSecond : {60, 30, 20, 4}) {
            SCOPED_TRACE(std::to_string(gap / DEGREE) + " degrees at " + std::to_string(framesPerSecond) + " fps");
            FollowCamera follow;
            const float frame = 1.0f / static_cast<float>(framesPerSecond);
            const glm::vec3 heading(std::sin(gap), 0.0f, std::cos(gap));   // the anchor starts at -z
            glm::vec3 offset = offsetAt(6.3f, glm::pi<float>(), 18.4f * DEGREE);
            float last = offBehind(offset, heading);
            ASSERT_NEAR(last, gap, 1e-4f);
            for (int i = 0; i < framesPerSecond; ++i) {
                offset = follow.follow(offset, heading, true, STILL, frame);
                const float now = offBehind(offset, heading);
                EXPECT_LT(now, last) << "frame " << i;
                // No snap: at 60 frames a second no frame takes more than 5 % of the gap.
                if (framesPerSecond == 60) {
                    EXPECT_LT(last - now, 0.05f * last) << "frame " << i;
                }
                last = now;
                EXPECT_NEAR(glm::length(offset), 6.3f, 1e-3f);
                EXPECT_NEAR(pitchOf(offset), 18.4f * DEGREE, 1e-4f);
            }
            EXPECT_NEAR(last, gap * remaining, 0.1f * DEGREE);
        }
    }
}

TEST(FollowCamera, WithinASecondOfWalkingTheAnchorIsAlmostBehind)
{
    // About a second: after one second of walking at most a tenth of the turn is left; after a
    // tenth of a second two thirds of it are still to come (it eases, it does not snap).
    FollowCamera follow;
    const glm::vec3 heading(1.0f, 0.0f, 0.0f);   // turned 90 degrees from the anchor at -z
    glm::vec3 offset(0.0f, 2.0f, -6.0f);
    for (int i = 0; i < 6; ++i)
        offset = follow.follow(offset, heading, true, STILL, 1.0f / 60.0f);
    EXPECT_GT(offBehind(offset, heading), 60.0f * DEGREE);
    for (int i = 6; i < 60; ++i)
        offset = follow.follow(offset, heading, true, STILL, 1.0f / 60.0f);
    EXPECT_LT(offBehind(offset, heading), 9.0f * DEGREE);
}

TEST(FollowCamera, TheEaseTakesTheShortWayRound)
{
    struct Case {
        std::string name;
        float anchorYaw;   // degrees
        float behindYaw;   // degrees, where the heading puts "behind"
        float expectedSign;
    };
    const std::vector<Case> cases = {
        {"a little to the left", 10.0f, 40.0f, 1.0f},
        {"a little to the right", 40.0f, 10.0f, -1.0f},
        {"across the back, through 180", 170.0f, -170.0f, 1.0f},
        {"across the back the other way", -170.0f, 170.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowCamera follow;
        const glm::vec3 offset = offsetAt(6.0f, c.anchorYaw * DEGREE, 0.3f);
        const float behind = c.behindYaw * DEGREE;
        const glm::vec3 heading(-std::sin(behind), 0.0f, -std::cos(behind));
        const glm::vec3 next = follow.follow(offset, heading, true, STILL, 0.1f);
        const float turned = FollowCamera::shortestTurn(yawOf(offset), yawOf(next));
        EXPECT_GT(turned * c.expectedSign, 0.0f);
        EXPECT_LT(std::fabs(turned), 30.0f * DEGREE);
    }
}

TEST(FollowCamera, TheMouseOrbitsAtOnceAndHoldsOffTheEaseForThatFrame)
{
    struct Case {
        std::string name;
        glm::vec2 mouse;
        float yawTurn;     // radians, expected change
        float pitchTurn;   // radians, expected change
    };
    const std::vector<Case> cases = {
        {"right by 50: half a radian of yaw", {50.0f, 0.0f}, -0.5f, 0.0f},
        {"left by 20", {-20.0f, 0.0f}, 0.2f, 0.0f},
        {"down by 30: the anchor rises", {0.0f, 30.0f}, 0.0f, 0.3f},
        {"up and right", {10.0f, -10.0f}, -0.1f, -0.1f},
    };
    for (const bool walking : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (walking ? ", walking turned away" : ", standing"));
            FollowCamera follow;
            const glm::vec3 offset = offsetAt(6.3f, glm::pi<float>(), 18.4f * DEGREE);
            const glm::vec3 heading(1.0f, 0.0f, 0.0f);   // an ease would turn it by degrees
            const glm::vec3 next = follow.follow(offset, heading, walking, c.mouse, 1.0f / 20.0f);
            EXPECT_NEAR(FollowCamera::shortestTurn(yawOf(offset), yawOf(next)), c.yawTurn, 1e-4f);
            EXPECT_NEAR(pitchOf(next) - pitchOf(offset), c.pitchTurn, 1e-4f);
            EXPECT_NEAR(glm::length(next), 6.3f, 1e-4f);
        }
    }
}

TEST(FollowCamera, AFlickOfTheMouseNeverTakesThePitchPastTheVertical)
{
    // A flick in one frame, or a long drag over many: the anchor stops 85 degrees over or under
    // the skunk's horizon, on the side it was (the view keeps its direction over the ground, so
    // it cannot swing through straight down), at the distance it had.
    struct Case {
        std::string name;
        float perFrame;   // cursor units down a frame
        int frames;
        float expectedPitch;
    };
    const float limit = FollowCamera::MAX_PITCH;
    const std::vector<Case> cases = {
        {"a huge flick down", 1e5f, 1, limit},
        {"a huge flick up", -1e5f, 1, -limit},
        {"four thousand down", 4000.0f, 1, limit},
        {"a long drag down", 20.0f, 100, limit},
        {"a long drag up", -20.0f, 100, -limit},
        {"just to the limit", (85.0f - 18.4f) * DEGREE / 0.01f, 1, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowCamera follow;
        glm::vec3 offset = offsetAt(6.3f, glm::pi<float>(), 18.4f * DEGREE);
        for (int i = 0; i < c.frames; ++i) {
            offset = follow.follow(offset, FACING_PLUS_Z, i % 2 == 0, {0.0f, c.perFrame}, 1.0f / 60.0f);
            ASSERT_LE(std::fabs(pitchOf(offset)), limit + 1e-5f) << "frame " << i;
            ASSERT_LT(offset.z, 0.0f) << "the anchor went over the top to the other side, frame " << i;
        }
        EXPECT_NEAR(pitchOf(offset), c.expectedPitch, 1e-4f);
        EXPECT_NEAR(glm::length(offset), 6.3f, 1e-3f);
        EXPECT_NEAR(offset.x, 0.0f, 1e-4f);
    }
}

TEST(FollowCamera, LimitedPitchStep)
{
    struct Case {
        std::string name;
        float pitch, requested, limit, expected;
    };
    const float limit = 1.4f;
    const std::vector<Case> cases = {
        {"within the band", 0.2f, 0.3f, limit, 0.3f},
        {"stops at the top", 1.2f, 0.5f, limit, 0.2f},
        {"stops at the bottom", -1.0f, -2.0f, limit, -0.4f},
        {"at the top, no further", limit, 0.1f, limit, 0.0f},
        {"at the top, back down freely", limit, -0.5f, limit, -0.5f},
        {"beyond the top: no further up", 1.5f, 0.05f, limit, 0.0f},
        {"beyond the top: back down", 1.5f, -0.3f, limit, -0.3f},
        {"beyond the top: a huge move down stops at the bottom", 1.5f, -10.0f, limit, -limit - 1.5f},
        {"beyond the bottom: no further down", -1.5f, -0.05f, limit, 0.0f},
        {"beyond the bottom: back up", -1.5f, 0.2f, limit, 0.2f},
        {"nothing requested", 0.7f, 0.0f, limit, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(FollowCamera::limitedPitchStep(c.pitch, c.requested, c.limit), c.expected, 1e-6f);
    }
}

TEST(FollowCamera, ShortestTurn)
{
    struct Case {
        float from, to, expected;   // degrees
    };
    const std::vector<Case> cases = {
        {0.0f, 90.0f, 90.0f},     {90.0f, 0.0f, -90.0f},     {170.0f, -170.0f, 20.0f},
        {-170.0f, 170.0f, -20.0f}, {0.0f, 180.0f, 180.0f},    {0.0f, -180.0f, 180.0f},
        {720.0f, 10.0f, 10.0f},   {-350.0f, 350.0f, -20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_NEAR(FollowCamera::shortestTurn(c.from * DEGREE, c.to * DEGREE), c.expected * DEGREE, 1e-4f);
    }
}

TEST(FollowCamera, AnOffsetWithNoDirectionGivesTheLastUsableOne)
{
    // Straight over, straight under or on the skunk there is no side to orbit or follow from:
    // the anchor goes back to the last offset that had one, as it was.
    FollowCamera follow;
    const glm::vec3 usable = follow.follow(offsetAt(6.0f, 1.0f, 0.4f), FACING_PLUS_Z, false, {30.0f, 0.0f}, 0.1f);
    for (const glm::vec3& degenerate : {glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, -5.0f, 0.0f), glm::vec3(0.0f)}) {
        SCOPED_TRACE(degenerate.y);
        EXPECT_EQ(follow.follow(degenerate, FACING_PLUS_Z, true, {30.0f, 30.0f}, 0.1f), usable);
    }
    // Before any usable offset: behind a skunk at the start.
    FollowCamera fresh;
    EXPECT_EQ(fresh.follow(glm::vec3(0.0f), FACING_PLUS_Z, false, STILL, 0.1f), glm::vec3(0.0f, 2.0f, -6.0f));
}

TEST(FollowCamera, PlaceBehindAHeading)
{
    struct Case {
        std::string name;
        glm::vec3 heading;
        glm::vec3 expected;
    };
    const std::vector<Case> cases = {
        {"the start, facing the opening", {0.0f, 0.0f, 1.0f}, {0.0f, 2.0f, -6.0f}},
        {"facing +x", {1.0f, 0.0f, 0.0f}, {-6.0f, 2.0f, 0.0f}},
        {"a model scaled by a half", {0.0f, 0.0f, -0.5f}, {0.0f, 2.0f, 6.0f}},
        {"a heading tilted up: only its course over the ground counts", {0.6f, 0.8f, 0.0f}, {-6.0f, 2.0f, 0.0f}},
        {"no course over the ground: as at the start", {0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, -6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowCamera follow;
        const glm::vec3 offset = follow.placeBehind(c.heading);
        EXPECT_NEAR(glm::distance(offset, c.expected), 0.0f, 1e-5f);
        // Remembered: an offset with no direction comes back to it.
        EXPECT_EQ(follow.follow(glm::vec3(0.0f), c.heading, false, STILL, 0.1f), offset);
    }
}

} // namespace
