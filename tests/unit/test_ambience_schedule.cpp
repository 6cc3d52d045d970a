// The ambience's chirp schedule over long and short steps, without sound: one long advance at
// dusk hands out every chirp due in it in the order they came, birds and crickets mixed as
// they sang, not grouped by who sang; and each cricket keeps an uneven pace of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "sound/AmbienceMix.h"
#include "sound/AmbienceScheduler.h"

namespace {

const float DUSK = 0.5f;   // the day's fraction at sunset: birds and crickets both sing

// Who sang a chirp: the birds (from anywhere) or one cricket, known by its fixed direction.
struct Singer {
    bool bird;
    float azimuth;
    bool operator<(const Singer& o) const { return bird != o.bird ? bird : azimuth < o.azimuth; }
    bool operator==(const Singer& o) const { return bird == o.bird && (bird || azimuth == o.azimuth); }
};

Singer singerOf(const Chirp& chirp)
{
    return chirp.kind == ChirpKind::BIRD ? Singer{true, 0.0f} : Singer{false, chirp.azimuth};
}

// One long advance at dusk, for several seeds: the chirps come as they were sung, so the
// singers take turns through the list. Each cricket chirps every second or two from the start
// of the advance to its end, so in time order each has chirps in the first half of the list and
// in the second, and the birds' chirps are not all before the crickets' (or after them); the
// list changes singer far more often than the four singers would if it were grouped by singer.
TEST(AmbienceSchedule, OneLongAdvanceHandsOutItsChirpsInTheOrderTheyCame)
{
    for (const unsigned int seed : {1u, 5u, 21u, 77u}) {
        SCOPED_TRACE(seed);
        AmbienceScheduler scheduler(seed, 6, 3);
        const std::vector<Chirp> chirps = scheduler.advance(8.0f, ambienceMix(DUSK));
        ASSERT_GT(chirps.size(), 12u);
        std::map<Singer, std::vector<size_t>> places;   // where in the list each singer's chirps are
        int changes = 0;
        for (size_t i = 0; i < chirps.size(); ++i) {
            places[singerOf(chirps[i])].push_back(i);
            changes += i > 0 && !(singerOf(chirps[i]) == singerOf(chirps[i - 1])) ? 1 : 0;
        }
        ASSERT_EQ(places.size(), 4u) << "the birds and three crickets sing at dusk";
        const size_t half = chirps.size() / 2;
        size_t firstCricket = chirps.size(), lastCricket = 0;
        for (const auto& [singer, at] : places) {
            if (singer.bird)
                continue;
            EXPECT_LT(at.front(), half) << "cricket at " << singer.azimuth << " silent in the first half";
            EXPECT_GE(at.back(), half) << "cricket at " << singer.azimuth << " silent in the second half";
            firstCricket = std::min(firstCricket, at.front());
            lastCricket = std::max(lastCricket, at.back());
        }
        const std::vector<size_t>& birds = places[Singer{true, 0.0f}];
        EXPECT_LT(firstCricket, birds.back()) << "every bird before every cricket";
        EXPECT_LT(birds.front(), lastCricket) << "every bird after every cricket";
        EXPECT_GT(changes, static_cast<int>(chirps.size()) / 3) << "the singers hardly take turns";
    }
}

// Each cricket chirps at its own uneven pace: over half a minute at dusk, stepped finely enough
// to time each chirp to a millisecond or two, the pauses between one cricket's chirps spread over
// far more than the steps they are timed in (a cricket that kept a fixed beat would show one
// pause, or two a step apart).
TEST(AmbienceSchedule, EachCricketPausesUnevenly)
{
    const float step = 1.0f / 600.0f;
    AmbienceScheduler scheduler(5, 6, 3);
    std::map<float, std::vector<float>> times;   // per cricket's direction, when it chirped (s)
    for (int i = 0; i < 30 * 600; ++i)
        for (const Chirp& chirp : scheduler.advance(step, ambienceMix(DUSK)))
            if (chirp.kind == ChirpKind::CRICKET)
                times[chirp.azimuth].push_back(static_cast<float>(i) * step);
    ASSERT_EQ(times.size(), 3u);
    for (const auto& [azimuth, at] : times) {
        SCOPED_TRACE(azimuth);
        ASSERT_GT(at.size(), 8u);
        float shortest = 1e9f, longest = 0.0f;
        for (size_t i = 1; i < at.size(); ++i) {
            shortest = std::min(shortest, at[i] - at[i - 1]);
            longest = std::max(longest, at[i] - at[i - 1]);
        }
        std::printf("cricket at %.2f rad: %zu chirps, pauses %.3f to %.3f s\n", azimuth, at.size(), shortest, longest);
        EXPECT_GT(longest - shortest, 20.0f * step);
        EXPECT_GT(shortest, 0.0f);
    }
}

} // namespace
