// Adaptive quality: the median of the last second's frames against two thresholds, with the
// memory that keeps it from stepping for nothing or back and forth.
#include "render/QualityController.h"

#include <algorithm>
#include <vector>

#include "globals.h"

void QualityController::restart()
{
    *this = QualityController();
}

void QualityController::holdJudgement()
{
    startWindow();
    ignoredTime = WINDOW;
    reviewingStepDown = false;
    reviewingStepUp = false;
    liftBans();
}

void QualityController::liftBans()
{
    lowestStep = STEP_COUNT - 1;
    highestStep = 0;
    banLeft = 0.0;
    nextBan = BAN_SECONDS;
}

void QualityController::ban()
{
    banLeft = nextBan;
    nextBan = std::min(2.0 * nextBan, LONGEST_BAN);
}

void QualityController::startWindow()
{
    frames.clear();
    windowTime = 0.0;
    fastTime = 0.0;
}

double QualityController::median() const
{
    if (frames.empty())
        return 0.0;
    std::vector<double> sorted(frames.begin(), frames.end());
    const size_t middle = sorted.size() / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(middle), sorted.end());
    return sorted[middle];
}

void QualityController::changeTo(int step)
{
    currentStep = step;
    // Frames of the old scale say nothing about the new one: the window starts again.
    startWindow();
}

bool QualityController::addFrame(double frameTime)
{
    // The first second after start-up or a restart loads, compiles and settles: left out.
    if (ignoredTime > 0.0) {
        ignoredTime -= frameTime;
        return false;
    }
    // A ban lapses once its time has run: the steps it kept out may be tried again (the next
    // ban, should one be taken back again, lasts longer).
    if (banLeft > 0.0) {
        banLeft -= frameTime;
        if (banLeft <= 0.0) {
            banLeft = 0.0;
            lowestStep = STEP_COUNT - 1;
            highestStep = 0;
        }
    }
    // The window: at least the last second since the last change, and at least three frames,
    // so that one long frame is never judged alone.
    frames.push_back(frameTime);
    windowTime += frameTime;
    while (frames.size() > MIN_FRAMES && windowTime - frames.front() >= WINDOW) {
        windowTime -= frames.front();
        frames.pop_front();
    }
    // A change is judged on a whole second of frames at the new scale.
    if (windowTime < WINDOW || frames.size() < MIN_FRAMES)
        return false;
    const double current = median();

    // A step down is judged by its first full window: when the frame did not get faster,
    // it was bound by work that does not shrink with the picture, so the step is taken back.
    if (reviewingStepDown) {
        reviewingStepDown = false;
        if (current > REQUIRED_GAIN * medianBeforeStepDown) {
            lowestStep = currentStep - 1;
            ban();
            changeTo(currentStep - 1);
            return true;
        }
    }
    // A step up after which the frame is slow again was one too many: back down, and the
    // scale stays there while the ban runs, so that it does not go back and forth.
    const bool afterStepUp = reviewingStepUp;
    reviewingStepUp = false;

    if (current > SLOW_FRAME) {
        if (currentStep >= lowestStep)
            return false;
        if (afterStepUp) {
            highestStep = currentStep + 1;
            ban();
        }
        medianBeforeStepDown = current;
        reviewingStepDown = true;
        changeTo(currentStep + 1);
        return true;
    }

    if (current >= FAST_FRAME) {
        fastTime = 0.0;
        return false;
    }
    fastTime += frameTime;
    if (fastTime < FAST_HOLD || currentStep <= highestStep)
        return false;
    reviewingStepUp = true;
    changeTo(currentStep - 1);
    return true;
}

// The controller of the running game (declared with the other globals in globals.h).
QualityController qualityController;
