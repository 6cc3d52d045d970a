// Adaptive quality: the median of the last second's frames against the target, a cost model
// fitted from the levels seen, and the memory that keeps it from stepping for nothing or back
// and forth.
#include "render/QualityController.h"

#include <algorithm>
#include <cmath>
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
    // What was settled and the noise measured belong to the frames before: learnt again.
    isSettled = false;
    measuredSpread = MIN_SPREAD;
    bandSpread = MIN_SPREAD;
    seconds.clear();
    deviations.clear();
    levelClock = clock;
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
    secondTime = 0.0;
    wish = 0;
    wishTime = 0.0;
}

namespace {

double medianOf(std::vector<double> values)
{
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    return values[middle];
}

} // namespace

double QualityController::windowMedian(double span) const
{
    // The newest frames back to `span` seconds of them, and at least MIN_FRAMES.
    std::vector<double> recent;
    double time = 0.0;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (time >= span && recent.size() >= static_cast<size_t>(MIN_FRAMES))
            break;
        recent.push_back(*frame);
        time += *frame;
    }
    return recent.empty() ? 0.0 : medianOf(std::move(recent));
}

double QualityController::median() const
{
    return windowMedian(WINDOW);
}

void QualityController::addSecond(double secondMedian)
{
    seconds.push_back(secondMedian);
    measureSpread();
}

void QualityController::closeLevel()
{
    // A level's seconds say how far a second strays from its level only when there are a few.
    if (seconds.size() >= 3) {
        const double middle = medianOf(seconds);
        for (const double second : seconds)
            deviations.push_back(std::fabs(std::log(second / middle)));
        while (deviations.size() > static_cast<size_t>(SPREAD_SECONDS))
            deviations.pop_front();
    }
    seconds.clear();
}

void QualityController::measureSpread()
{
    // The deviations of the last SPREAD_SECONDS one-second medians from their level's median,
    // the current level's among them; the spread is the one three quarters of them stay within.
    std::vector<double> all(deviations.begin(), deviations.end());
    if (seconds.size() >= 3) {
        const double middle = medianOf(seconds);
        for (const double second : seconds)
            all.push_back(std::fabs(std::log(second / middle)));
    }
    if (all.size() > static_cast<size_t>(SPREAD_SECONDS))
        all.erase(all.begin(), all.end() - SPREAD_SECONDS);
    if (all.empty()) {
        measuredSpread = MIN_SPREAD;
        return;
    }
    const size_t quarter = all.size() * 3 / 4;
    std::nth_element(all.begin(), all.begin() + static_cast<long>(quarter), all.end());
    measuredSpread = std::clamp(std::exp(all[quarter]) - 1.0, MIN_SPREAD, MAX_SPREAD);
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
    // Once settled a ban lasts at least SETTLED_BAN_SECONDS: a scale that settled and moves
    // again has had the time to show what the scene does to it.
    const double length = isSettled ? std::max(ban.next, SETTLED_BAN_SECONDS) : ban.next;
    ban.limit = limit;
    ban.until = clock + length;
    ban.next = std::min(2.0 * length, LONGEST_BAN);
}

void QualityController::changeTo(int newScale, int newSamples)
{
    scaleIndex = newScale;
    sampleIndex = newSamples;
    // Frames of the old level say nothing about the new one: the window starts again, and so
    // do the level's seconds (the old level's go to the noise measured).
    closeLevel();
    startWindow();
    levelClock = clock;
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
    // What the current level takes has moved since it was last judged: the view, or another
    // program on the machine, has changed the frame, and the other levels seen would take as
    // much more or less now too. They move with it, in proportion, so that the model keeps
    // what the levels measured side by side said of each other, and a slower scene is not read
    // as pixels that cost nothing (nor a faster one as pixels that cost more).
    double& here = seen[sampleIndex][scaleIndex];
    if (here > 0.0) {
        const double ratio = current / here;
        for (auto& row : seen)
            for (double& level : row)
                level *= ratio;
    }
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

int QualityController::chosenScale(double upMargin, double keepMargin) const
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
    // A scale holds a threshold: a larger one than the current one by its margin, the current
    // one within its own, a smaller one as it is.
    const auto holds = [&](int i, double threshold, double up) {
        if (i < scaleIndex)
            return frameAt(i) * (1.0 + up) <= threshold;
        return frameAt(i) <= (i == scaleIndex ? 1.0 + keepMargin : 1.0) * threshold;
    };
    // The largest allowed scale that holds the target with room to spare.
    for (int i = highest; i <= lowest; ++i)
        if (holds(i, AIM * TARGET_FRAME, upMargin))
            return i;
    // None does: the largest whose frame is nearly that of the smallest; fewer pixels would
    // blur the picture for almost nothing. Both are the model's, and what moves the whole
    // frame moves them alike: a step up needs only the keeping margin.
    for (int i = highest; i <= lowest; ++i)
        if (holds(i, OUT_OF_REACH_SLACK * frameAt(lowest), keepMargin))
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
    // The window: the frames since the last change, at most the last LONG_WINDOW of them; the
    // judged ones at least the last second, and at least three frames, so that one long frame
    // is never judged alone.
    frames.push_back(frameTime);
    windowTime += frameTime;
    while (frames.size() > MIN_FRAMES && windowTime - frames.front() >= LONG_WINDOW) {
        windowTime -= frames.front();
        frames.pop_front();
    }
    // A level is judged on a whole second of frames at it.
    if (windowTime < WINDOW || frames.size() < MIN_FRAMES)
        return false;
    // Each second of judged frames gives a one-second median: their spread is the noise.
    secondTime += frameTime;
    if (secondTime >= WINDOW || seconds.empty()) {
        addSecond(median());
        secondTime = 0.0;
    }
    if (!isSettled && clock - levelClock >= SETTLE_SECONDS)
        isSettled = true;
    // Settled, a change is judged on REVIEW_WINDOW seconds of frames after it, and the level
    // on its last LONG_WINDOW: a second's median strays by the spread, theirs by far less.
    if (isSettled && windowTime < REVIEW_WINDOW)
        return false;
    const double current = isSettled ? windowMedian(LONG_WINDOW) : median();
    forgetWhatDisagrees(current);
    // Settled, slow is past the target by half the spread, and a step up must hold its
    // threshold with the whole spread to spare: between them lies the band in which the
    // noise moves the frame and the scale stays. What keeps the level takes the widest spread
    // measured since it settled (a quiet spell of the scene is no promise that the noise it has
    // seen will not come back); a step up, the spread of now (a scene lastingly lighter must
    // still get its sharper picture).
    if (isSettled)
        bandSpread = std::max(bandSpread, measuredSpread);
    const double spread = isSettled ? measuredSpread : 0.0;
    const double keep = isSettled ? 0.5 * bandSpread : 0.0;
    const bool slow = current > (1.0 + keep) * TARGET_FRAME;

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
    const int model = chosenScale(spread, keep);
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
        // Where no scale holds the target, one step at a time down too: what it chose is a
        // ratio of two guesses, one of them far below the scales seen.
        if (model < scaleIndex)
            toScale = scaleIndex - 1;
        else if (slow && predicted < std::min(REQUIRED_GAIN, 1.0 - keep) * current)
            toScale = std::min(model, scaleIndex + (predicted > AIM * TARGET_FRAME ? 1 : 2));
    } else if (model < 0 && slow && scaleIndex < SCALE_COUNT - 1 && allowsBelow(scaleFloor, scaleIndex + 1)) {
        // No model yet: two steps where they are allowed (half the pixels from the full scale,
        // a gain that the spread of a second's frames does not hide), and the model has two
        // points.
        toScale = scaleIndex + 2 < SCALE_COUNT && allowsBelow(scaleFloor, scaleIndex + 2) ? scaleIndex + 2 : scaleIndex + 1;
    } else if (model < 0 && (1.0 + spread) * current < FAST_FRAME && scaleIndex > 0 && highestAllowedScale() <= scaleIndex - 1) {
        toScale = scaleIndex - 1;
    } else if (!slow && scaleIndex == 0 && sampleIndex > 0 && (1.0 + spread) * current < FAST_FRAME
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
    const double slowHold = isSettled ? SETTLED_SLOW_HOLD : SLOW_HOLD;
    // A frame under half the target climbs at the pace of before settling: the noise is no
    // match for that much room.
    const bool carefulUp = isSettled && current > 0.5 * TARGET_FRAME;
    const double hold = direction < 0 ? (descending ? 0.0 : slowHold) : (carefulUp ? SETTLED_FAST_HOLD : FAST_HOLD);
    if (wishTime < hold || (direction > 0 && carefulUp && windowTime < LONG_WINDOW))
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
