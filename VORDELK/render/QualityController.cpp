// Adaptive quality: the median of the last second's frames against the target, a cost model
// fitted from the levels seen, and the memory that keeps it from stepping for nothing or back
// and forth.
#include "render/QualityController.h"

#include <algorithm>
#include <vector>

#include "globals.h"

void QualityController::restart()
{
    bool kept[SAMPLE_CHOICES];
    std::copy(std::begin(passedOver), std::end(passedOver), kept);
    *this = QualityController();
    std::copy(std::begin(kept), std::end(kept), passedOver);
}

void QualityController::passOverSamples(int samples)
{
    for (int i = 1; i < SAMPLE_CHOICES - 1; ++i)
        if (SAMPLES[i] == samples)
            passedOver[i] = true;
}

int QualityController::nextSamplesDown(int from) const
{
    int next = from + 1;
    while (next < SAMPLE_CHOICES - 1 && passedOver[next])
        ++next;
    return next;
}

void QualityController::holdJudgement()
{
    startWindow();
    ignoredTime = WINDOW;
    review = Review::NONE;
    descending = false;
    lastChange = Change();
    for (Ban& ban : slowAt)
        ban = Ban();
    scaleFloor = Ban();
    scaleCeiling = Ban();
    sampleFloor = Ban();
    sampleCeiling = Ban();
    for (auto& row : seen)
        std::fill(std::begin(row), std::end(row), 0.0);
}

void QualityController::windowHidden()
{
    startWindow();
    ignoredFrames = RESUME_FRAMES;
}

void QualityController::startWindow()
{
    frames.clear();
    windowTime = 0.0;
    wish = 0;
    wishTime = 0.0;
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

bool QualityController::allowsBelow(const Ban& ban, int index) const
{
    return ban.limit < 0 || clock >= ban.until || index <= ban.limit;
}

bool QualityController::allowsAbove(const Ban& ban, int index) const
{
    return ban.limit < 0 || clock >= ban.until || index >= ban.limit;
}

void QualityController::banAt(Ban& ban, int limit)
{
    // A ban that has lapsed is remembered by its length: the next one lasts twice as long.
    ban.limit = limit;
    ban.until = clock + ban.next;
    ban.next = std::min(2.0 * ban.next, LONGEST_BAN);
}

void QualityController::changeTo(int newScale, int newSamples)
{
    scaleIndex = newScale;
    sampleIndex = newSamples;
    // Frames of the old level say nothing about the new one: the window starts again.
    startWindow();
}

bool QualityController::fit(double& fixed, double& perPixel) const
{
    // The frame as a + b * scale^2 at the current samples: b from a least-squares line through
    // the levels seen (their times against the share of pixels), a from the current level's
    // own median, since what does not shrink with the picture changes with the scene (the
    // view, the smoke) far more than what a pixel costs does.
    const double* row = seen[sampleIndex];
    double count = 0.0, sumX = 0.0, sumY = 0.0;
    for (int i = 0; i < SCALE_COUNT; ++i) {
        if (row[i] <= 0.0)
            continue;
        const double x = static_cast<double>(SCALES[i]) * SCALES[i];
        count += 1.0;
        sumX += x;
        sumY += row[i];
    }
    if (count < 2.0 || row[scaleIndex] <= 0.0)
        return false;
    const double meanX = sumX / count, meanY = sumY / count;
    double covariance = 0.0, variance = 0.0;
    for (int i = 0; i < SCALE_COUNT; ++i) {
        if (row[i] <= 0.0)
            continue;
        const double x = static_cast<double>(SCALES[i]) * SCALES[i];
        covariance += (x - meanX) * (row[i] - meanY);
        variance += (x - meanX) * (x - meanX);
    }
    // A frame never gets slower with fewer pixels, and never costs less than nothing.
    perPixel = std::max(0.0, covariance / variance);
    const double x = static_cast<double>(SCALES[scaleIndex]) * SCALES[scaleIndex];
    fixed = std::max(0.0, row[scaleIndex] - perPixel * x);
    return true;
}

void QualityController::forgetWhatDisagrees(double current)
{
    // The levels seen before say what a pixel costs. When that is more than the whole frame
    // takes now at this level, the machine has changed under them (another program has left
    // it, the driver warmed up): they are forgotten, and the model starts again from here.
    seen[sampleIndex][scaleIndex] = current;
    double fixed = 0.0, perPixel = 0.0;
    if (!fit(fixed, perPixel))
        return;
    const double x = static_cast<double>(SCALES[scaleIndex]) * SCALES[scaleIndex];
    if (perPixel * x <= current)
        return;
    for (auto& row : seen)
        std::fill(std::begin(row), std::end(row), 0.0);
}

bool QualityController::predict(float atScale, double& frame) const
{
    double fixed = 0.0, perPixel = 0.0;
    if (!fit(fixed, perPixel))
        return false;
    frame = fixed + perPixel * static_cast<double>(atScale) * atScale;
    return true;
}

int QualityController::highestAllowedScale() const
{
    int highest = 0;
    while (highest < SCALE_COUNT - 1 && !allowsAbove(scaleCeiling, highest))
        ++highest;
    for (int i = 0; i < SCALE_COUNT - 1; ++i)
        if (slowAt[i].limit >= 0 && clock < slowAt[i].until)
            highest = std::max(highest, i + 1);
    return highest;
}

int QualityController::chosenScale() const
{
    double fixed = 0.0, perPixel = 0.0;
    if (!fit(fixed, perPixel))
        return -1;
    const auto frameAt = [&](int i) { return fixed + perPixel * static_cast<double>(SCALES[i]) * SCALES[i]; };
    int lowest = SCALE_COUNT - 1;
    while (lowest > 0 && !allowsBelow(scaleFloor, lowest))
        --lowest;
    // Up to the current scale whatever the bans: they keep steps up out, not the scale it has.
    const int highest = std::min(highestAllowedScale(), scaleIndex);
    // The largest allowed scale that holds the target with room to spare.
    for (int i = highest; i <= lowest; ++i)
        if (frameAt(i) <= AIM * TARGET_FRAME)
            return i;
    // None does: the largest whose frame is nearly that of the smallest; fewer pixels would
    // blur the picture for almost nothing.
    for (int i = highest; i <= lowest; ++i)
        if (frameAt(i) <= OUT_OF_REACH_SLACK * frameAt(lowest))
            return i;
    return lowest;
}

bool QualityController::addFrame(double frameTime)
{
    // The first second after start-up or a restart loads, compiles and settles: left out; so
    // are the first frames after the window came back, whose times hold the wait.
    if (ignoredTime > 0.0) {
        ignoredTime -= frameTime;
        return false;
    }
    if (ignoredFrames > 0) {
        --ignoredFrames;
        return false;
    }
    clock += frameTime;
    // The window: at least the last second since the last change, and at least three frames,
    // so that one long frame is never judged alone.
    frames.push_back(frameTime);
    windowTime += frameTime;
    while (frames.size() > MIN_FRAMES && windowTime - frames.front() >= WINDOW) {
        windowTime -= frames.front();
        frames.pop_front();
    }
    // A level is judged on a whole second of frames at it.
    if (windowTime < WINDOW || frames.size() < MIN_FRAMES)
        return false;
    const double current = median();
    forgetWhatDisagrees(current);
    seen[sampleIndex][scaleIndex] = current;
    const bool slow = current > TARGET_FRAME;

    // The last change judged by the first full window after it. A step down that did not make
    // the frame faster was bound by work that does not shrink with it; a step up after which
    // the frame is slow (and, where the target is out of reach anyway, clearly slower) was one
    // too many. Either is taken back, which bans its direction for a while (moveTo).
    const Review judged = review;
    review = Review::NONE;
    if (judged == Review::DOWN) {
        if (current > REQUIRED_GAIN * medianBefore) {
            seen[sampleIndex][scaleIndex] = 0.0;
            descending = false;
            moveTo(reviewFromScale, reviewFromSamples);
            return true;
        }
        descending = slow;
    } else if (judged == Review::UP && slow
               && (medianBefore <= TARGET_FRAME || current > OUT_OF_REACH_SLACK * medianBefore)) {
        if (reviewFromScale > scaleIndex)
            banAt(slowAt[scaleIndex], scaleIndex);
        descending = false;
        moveTo(reviewFromScale, reviewFromSamples);
        return true;
    }

    // What the frame asks for: the level below when it is slow, above when there is room.
    int toScale = scaleIndex;
    int toSamples = sampleIndex;
    const int model = chosenScale();
    if (slow && scaleIndex == 0 && sampleIndex < SAMPLE_CHOICES - 1 && allowsBelow(sampleFloor, nextSamplesDown(sampleIndex))) {
        // Samples first, at the full scale (below it the samples stay as they were when the
        // scale came down). A frame over twice the target cannot be brought home by half the
        // samples: none at once.
        toSamples = current > 2.0 * TARGET_FRAME && allowsBelow(sampleFloor, SAMPLE_CHOICES - 1) ? SAMPLE_CHOICES - 1
                                                                                                  : nextSamplesDown(sampleIndex);
    } else if (model >= 0 && model != scaleIndex) {
        // Down when slow and the step would pay, up when the model has room (or when the
        // frame cannot be held anyway and a larger scale costs nearly nothing more).
        double predicted = 0.0;
        predict(SCALES[model], predicted);
        // Up one step at a time, each judged before the next: the model reaches far less
        // well beyond the scales it has seen than between them.
        // Down at most two steps: far below the scales seen, its guess is as poor.
        if (model < scaleIndex)
            toScale = scaleIndex - 1;
        else if (slow && predicted < REQUIRED_GAIN * current)
            toScale = std::min(model, scaleIndex + 2);
    } else if (model < 0 && slow && scaleIndex < SCALE_COUNT - 1 && allowsBelow(scaleFloor, scaleIndex + 1)) {
        // No model yet: two steps where they are allowed (half the pixels from the full scale,
        // a gain that the spread of a second's frames does not hide), and the model has two
        // points.
        toScale = scaleIndex + 2 < SCALE_COUNT && allowsBelow(scaleFloor, scaleIndex + 2) ? scaleIndex + 2 : scaleIndex + 1;
    } else if (model < 0 && current < FAST_FRAME && scaleIndex > 0 && highestAllowedScale() <= scaleIndex - 1) {
        toScale = scaleIndex - 1;
    } else if (!slow && scaleIndex == 0 && sampleIndex > 0 && current < FAST_FRAME
               && allowsAbove(sampleCeiling, sampleIndex - 1)) {
        toSamples = sampleIndex - 1;   // the full scale again, and room: samples back
        while (toSamples > 0 && passedOver[toSamples])
            --toSamples;
    }

    const bool lower = toScale > scaleIndex || toSamples > sampleIndex;
    const bool higher = toScale < scaleIndex || toSamples < sampleIndex;
    const int direction = lower ? -1 : (higher ? 1 : 0);
    // The wish must last: its hold counts from the judgement that first made it.
    if (direction != wish) {
        wish = direction;
        wishTime = 0.0;
    } else {
        wishTime += frameTime;
    }
    if (direction == 0)
        return false;
    const double hold = direction < 0 ? (descending ? 0.0 : SLOW_HOLD) : FAST_HOLD;
    if (wishTime < hold)
        return false;

    const int fromScale = scaleIndex;
    const int fromSamples = sampleIndex;
    if (!lower)
        descending = false;
    // Slow here and leaving for a smaller scale: no coming back up here for a while.
    if (slow && toScale > scaleIndex)
        banAt(slowAt[scaleIndex], scaleIndex);
    moveTo(toScale, toSamples);
    review = lower ? Review::DOWN : Review::UP;
    reviewFromScale = fromScale;
    reviewFromSamples = fromSamples;
    medianBefore = current;
    return true;
}

void QualityController::moveTo(int newScale, int newSamples)
{
    // Back to where the last change came from, soon after it: that change is undone, and its
    // direction is banned beyond the level it came from, longer each time, so that the scale
    // does not go back and forth with a scene that changes under it.
    if (newScale == lastChange.fromScale && newSamples == lastChange.fromSamples
        && clock - lastChange.clock < UNDO_WINDOW) {
        const bool scaleChanged = lastChange.toScale != lastChange.fromScale;
        const bool wentDown = lastChange.toScale > lastChange.fromScale || lastChange.toSamples > lastChange.fromSamples;
        if (scaleChanged)
            banAt(wentDown ? scaleFloor : scaleCeiling, lastChange.fromScale);
        else
            banAt(wentDown ? sampleFloor : sampleCeiling, lastChange.fromSamples);
    }
    lastChange = {scaleIndex, sampleIndex, newScale, newSamples, clock};
    changeTo(newScale, newSamples);
}

// The controller of the running game (declared with the other globals in globals.h).
QualityController qualityController;
