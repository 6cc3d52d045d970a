// The choice of a tree's or bush's level of detail: the coarsest level whose error covers about a
// pixel at the pass's resolution and the object's distance, a parallel view's fixed texel size,
// the margin either way that keeps an object near a boundary on one level, and the fade's timing.
#include <vector>

#include <gtest/gtest.h>

#include "scene/DetailLevels.h"

namespace {

// Errors in world units: level 1 covers a pixel at 100 units, level 2 at 300, level 3 at 1000,
// for a pass of 1000 pixels' height whose focal length (cot of half the field of view) is 2.
const std::vector<float> ERRORS = {0.0f, 0.1f, 0.3f, 1.0f};
const float FOCAL = 2.0f;

struct Case {
    float distance;
    float passHeight;
    int expected;
};

TEST(DetailLevels, CoarsestLevelWithinAPixelByDistanceAndResolution)
{
    const Case cases[] = {
        {10.0f, 1000.0f, 0},     // near: even level 1 covers 10 pixels
        {99.0f, 1000.0f, 0},     // just short of level 1's pixel
        {100.0f, 1000.0f, 1},    // level 1 at exactly a pixel
        {299.0f, 1000.0f, 1},
        {300.0f, 1000.0f, 2},
        {1000.0f, 1000.0f, 3},
        {5000.0f, 1000.0f, 3},   // never past the last level
        {100.0f, 500.0f, 1},     // half the resolution: level 2 still covers 1.5 pixels
        {150.0f, 500.0f, 2},     // but at 150 units it is a pixel
        {100.0f, 2000.0f, 0},    // twice the resolution: level 1 covers 2 pixels at 100 units
        {0.0f, 1000.0f, 0},      // the eye inside the bounds
        {-3.0f, 1000.0f, 0},
    };
    for (const Case& c : cases) {
        const DetailView view = DetailView::perspective(FOCAL, c.passHeight);
        EXPECT_EQ(coarsestLevelWithin(ERRORS, view.pixelsPerUnit(c.distance)), c.expected)
            << "distance " << c.distance << ", pass height " << c.passHeight;
        // Chosen afresh (no level drawn before), the margin plays no part.
        EXPECT_EQ(chooseLevel(ERRORS, view.pixelsPerUnit(c.distance), -1), c.expected)
            << "distance " << c.distance << ", pass height " << c.passHeight;
    }
}

TEST(DetailLevels, UnseenObjectsAParallelViewAndModelsWithoutLevels)
{
    // Nobody sees it (0 pixels per unit): the coarsest level.
    EXPECT_EQ(coarsestLevelWithin(ERRORS, 0.0f), 3);
    EXPECT_EQ(chooseLevel(ERRORS, 0.0f, 0), 3);
    // The sun's parallel view: the same texels per unit at any distance.
    const DetailView sun = DetailView::orthographic(5.0f);
    EXPECT_FLOAT_EQ(sun.pixelsPerUnit(1.0f), 5.0f);
    EXPECT_FLOAT_EQ(sun.pixelsPerUnit(500.0f), 5.0f);
    EXPECT_EQ(coarsestLevelWithin(ERRORS, sun.pixelsPerUnit(80.0f)), 1);   // 0.1 * 5 = half a texel, 0.3 * 5 = 1.5
    // A model with one level or none draws its only model.
    EXPECT_EQ(chooseLevel({0.0f}, 0.0f, 0), 0);
    EXPECT_EQ(chooseLevel({}, 1.0f, -1), 0);
    EXPECT_EQ(coarsestLevelWithin({}, 1.0f), 0);
}

// Walking away from and back to the camera in small steps: the level goes coarser only once
// level 1's error is under 0.75 pixels (beyond 133.3 units), finer again only once it is over
// 1.25 (nearer than 80); in between it keeps whichever it has, so no distance flickers.
TEST(DetailLevels, HysteresisKeepsTheLevelAroundABoundary)
{
    const DetailView view = DetailView::perspective(FOCAL, 1000.0f);
    int level = chooseLevel(ERRORS, view.pixelsPerUnit(50.0f), -1);
    ASSERT_EQ(level, 0);
    float coarserAt = -1.0f, finerAt = -1.0f;
    for (float d = 50.0f; d <= 200.0f; d += 1.0f) {
        const int next = chooseLevel(ERRORS, view.pixelsPerUnit(d), level);
        if (next != level && coarserAt < 0.0f)
            coarserAt = d;
        level = next;
    }
    EXPECT_EQ(level, 1);
    EXPECT_FLOAT_EQ(coarserAt, 134.0f);
    for (float d = 200.0f; d >= 50.0f; d -= 1.0f) {
        const int next = chooseLevel(ERRORS, view.pixelsPerUnit(d), level);
        if (next != level && finerAt < 0.0f)
            finerAt = d;
        level = next;
    }
    EXPECT_EQ(level, 0);
    EXPECT_FLOAT_EQ(finerAt, 79.0f);

    // Jittering around the unmargined boundary (100 units) never changes a level once taken,
    // from either side; choosing twice with the same figures (the frame's second camera pass)
    // keeps it too.
    for (int start : {0, 1}) {
        int held = start;
        for (int i = 0; i < 40; ++i) {
            const float d = 100.0f + ((i % 2) ? 15.0f : -15.0f);
            held = chooseLevel(ERRORS, view.pixelsPerUnit(d), held);
            EXPECT_EQ(held, start) << "at " << d;
            EXPECT_EQ(chooseLevel(ERRORS, view.pixelsPerUnit(d), held), held);
        }
    }
    // A jump far away or near moves several levels at once.
    EXPECT_EQ(chooseLevel(ERRORS, view.pixelsPerUnit(2000.0f), 0), 3);
    EXPECT_EQ(chooseLevel(ERRORS, view.pixelsPerUnit(10.0f), 3), 0);
    // A level the list no longer has is chosen afresh.
    EXPECT_EQ(chooseLevel(ERRORS, view.pixelsPerUnit(100.0f), 7), 1);
}

TEST(DetailLevels, ChangesFadeForTheirTimeAndTheFirstChoiceDoesNot)
{
    LevelChoice choice;
    choice.take(2, 10.0);
    EXPECT_EQ(choice.level, 2);
    EXPECT_EQ(choice.fadingFrom, -1);
    EXPECT_FLOAT_EQ(choice.fadeProgress(10.0), 1.0f);

    choice.take(2, 11.0);   // the same level: no fade
    EXPECT_EQ(choice.fadingFrom, -1);

    choice.take(1, 12.0);
    EXPECT_EQ(choice.level, 1);
    EXPECT_EQ(choice.fadingFrom, 2);
    EXPECT_FLOAT_EQ(choice.fadeProgress(12.0), 0.0f);
    EXPECT_NEAR(choice.fadeProgress(12.0 + 0.5 * LEVEL_FADE_SECONDS), 0.5f, 1e-4f);
    EXPECT_EQ(choice.fadingFrom, 2);
    EXPECT_FLOAT_EQ(choice.fadeProgress(12.0 + LEVEL_FADE_SECONDS), 1.0f);
    EXPECT_EQ(choice.fadingFrom, -1);

    // A clock set back (a restart) ends the fade at once.
    choice.take(3, 20.0);
    EXPECT_EQ(choice.fadingFrom, 1);
    EXPECT_FLOAT_EQ(choice.fadeProgress(0.5), 1.0f);
    EXPECT_EQ(choice.fadingFrom, -1);
    EXPECT_EQ(choice.level, 3);
}

} // namespace
