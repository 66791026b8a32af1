#include "collectors/Pacing.h"
#include "RecordingSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using ::testing::ElementsAreArray;
using Seconds = Pacing::Seconds;
using std::chrono::milliseconds;

/// What happens to a run, in order: a sign of too much pace (a cleared hold-up or a 429), or a
/// number of requests that went through.
struct Event {
    bool sign = false;
    int clean = 0;
};
constexpr Event kSign{true, 0};
constexpr Event clean(int requests) {
    return Event{false, requests};
}

void play(Pacing& pacing, const std::vector<Event>& events) {
    for (const Event& event : events) {
        if (event.sign) {
            pacing.slowDown();
        }
        for (int i = 0; i < event.clean; ++i) {
            pacing.wentThrough();
        }
    }
}

std::string slower(const char* seconds) {
    return std::string("log 放慢采集：每个请求间隔约 ") + seconds + " 秒";
}
std::string faster(const char* seconds) {
    return std::string("log 加快采集：每个请求间隔约 ") + seconds + " 秒";
}
const std::string kFullPace = "log 恢复全速采集：请求之间不再停顿";

TEST(Pacing, withoutASignThereIsNoPauseAndNothingToSay) {
    RecordingSink view;
    Pacing pacing(view);
    play(pacing, {clean(1000)});
    EXPECT_EQ(pacing.nextPause(), milliseconds(0));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(pacing.learned().empty());
}

TEST(Pacing, learnsFromSignsAndShortensStepByStepWithALineForEachChange) {
    // `pause` is what the run keeps for the next one; the lines show the pause now.
    const struct {
        const char* reason;
        std::vector<Event> events;
        std::vector<std::string> lines;
        double pause;
        double lesson;
        int stretch;
        double heldAt;
    } cases[] = {
        {"a marketplace that counts requests holds a run up whatever its pace: the first sign only teaches",
         {kSign, clean(100)},
         {},
         0,
         0.25,
         50,
         0},
        {"the second sign starts from the lesson", {kSign, kSign}, {slower("0.25")}, 0.25, 0.25, 50, 0},
        {"a stretch of 50 clean requests halves the lesson",
         {kSign, kSign, clean(49)},
         {slower("0.25")},
         0.25,
         0.25,
         50,
         0},
        {"one more makes the stretch; the halved pause is kept only once it went a stretch clean",
         {kSign, kSign, clean(50)},
         {slower("0.25"), faster("0.12")},
         0.25,
         0.25,
         50,
         0},
        {"below half the lesson a step is a fortieth of it, after four stretches",
         {kSign, kSign, clean(50 + 199)},
         {slower("0.25"), faster("0.12")},
         0.125,
         0.25,
         50,
         0},
        {"the steps show only where the shown pace changes",
         {kSign, kSign, clean(50 + 400)},
         {slower("0.25"), faster("0.12"), faster("0.11")},
         0.11875,
         0.25,
         50,
         0},
        {"twenty slow steps bring back full pace, and half the lesson is forgotten, not below the first",
         {kSign, kSign, clean(50 + 20 * 200)},
         {slower("0.25"),  faster("0.12"),  faster("0.11"),  faster("0.1"),   faster("0.094"),
          faster("0.087"), faster("0.081"), faster("0.075"), faster("0.069"), faster("0.062"),
          faster("0.056"), faster("0.05"),  faster("0.044"), faster("0.037"), faster("0.031"),
          faster("0.025"), faster("0.019"), faster("0.012"), faster("0.01"),  kFullPace},
         0,
         0.25,
         50,
         0},
        {"a sign while stepping down doubles the pause now when that is longer than the lesson, and the "
         "steps come half as often",
         {kSign, kSign, clean(50), kSign, kSign},
         {slower("0.25"), faster("0.12"), slower("0.25"), slower("0.5")},
         0.5,
         0.5,
         200,
         0.25},
        {"a sign after a step keeps the clean pace above the one held up, not the pause it backs off to",
         {kSign, kSign, clean(50 + 200), kSign},
         {slower("0.25"), faster("0.12"), slower("0.25")},
         0.125,
         0.25,
         100,
         0.11875},
        {"a sign at a pace that had gone a stretch clean keeps the clean pace before it",
         {kSign, kSign, clean(50 + 200 + 50), kSign},
         {slower("0.25"), faster("0.12"), slower("0.25")},
         0.125,
         0.25,
         100,
         0.11875},
        {"stepping down again stops two slow steps short of the pace held up",
         {kSign, kSign, clean(50 + 200), kSign, clean(10000)},
         {slower("0.25"), faster("0.12"), slower("0.25"), faster("0.13")},
         0.125,
         0.25,
         100,
         0.11875},
        {"the pause stops growing at 30 s, and a sign there leaves no slower pace to keep clear of",
         std::vector<Event>(12, kSign),
         {slower("0.25"), slower("0.5"), slower("1"), slower("2"), slower("4"), slower("8"), slower("16"),
          slower("30")},
         30,
         30,
         1600,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingSink view;
        Pacing pacing(view);
        play(pacing, c.events);
        EXPECT_THAT(view.calls, ElementsAreArray(c.lines));
        const LearnedPace learned = pacing.learned();
        EXPECT_NEAR(learned.pause.count(), c.pause, 1e-9);
        EXPECT_NEAR(learned.lesson.count(), c.lesson, 1e-9);
        EXPECT_EQ(learned.stretch, c.stretch);
        EXPECT_NEAR(learned.heldAt.count(), c.heldAt, 1e-9);
    }
}

TEST(Pacing, theUsersDelayIsAFloorThatThePaceNeverGoesBelow) {
    RecordingSink view;
    Pacing pacing(view, Seconds(1), Seconds(1));
    play(pacing, {kSign, kSign});
    EXPECT_THAT(view.calls, ElementsAreArray({slower("2")})) << "twice the pace the delay kept";
    // Half the lesson after one stretch, then twenty slow steps of a fortieth each to full pace.
    play(pacing, {clean(50 + 20 * 200)});
    EXPECT_THAT(view.calls, ElementsAreArray({slower("2"), faster("1")}))
        << "down to the delay, and no word of full pace";
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(pacing.nextPause(), milliseconds(1000));
    }
}

TEST(Pacing, aLearnedPauseIsJitteredByUpToThirtyPercent) {
    RecordingSink view;
    Pacing pacing(view);
    play(pacing, {kSign, kSign});
    std::set<long long> seen;
    for (int i = 0; i < 200; ++i) {
        const long long pause = pacing.nextPause().count();
        EXPECT_GE(pause, 174);
        EXPECT_LE(pause, 325);
        seen.insert(pause);
    }
    EXPECT_GT(seen.size(), 10u) << "a fixed rhythm would give the run away";
}

TEST(Pacing, startsFromWhatAnEarlierRunLearnedAndSaysSo) {
    RecordingSink view;
    Pacing pacing(view, Seconds(0), Seconds(0), {Seconds(0.5), Seconds(0.5), 100});
    EXPECT_THAT(view.calls, ElementsAreArray({"log 沿用此前学到的节奏：每个请求间隔约 0.5 秒"}));
    EXPECT_EQ(pacing.learned(), (LearnedPace{Seconds(0.5), Seconds(0.5), 100}));
    play(pacing, {clean(399)});
    EXPECT_EQ(view.calls.size(), 1u) << "the stretch it learned holds, four times over from a kept pace";
    play(pacing, {clean(1)});
    EXPECT_EQ(view.calls.back(), faster("0.49")) << "a fortieth of the lesson, not half of it";
}

TEST(Pacing, aRunFromAKeptPaceProbesSlowlyAndStopsShortOfThePaceHeldUp) {
    const struct {
        const char* reason;
        LearnedPace start;
        int clean;
        std::vector<std::string> lines;
        double pauseNow;
        LearnedPace kept;
    } cases[] = {
        {"a step after four stretches, and the kept pause follows once the step went a stretch clean",
         {Seconds(0.125), Seconds(0.25), 50, Seconds(0.1)},
         250,
         {"log 沿用此前学到的节奏：每个请求间隔约 0.12 秒"},
         0.11875,
         {Seconds(0.11875), Seconds(0.25), 50, Seconds(0.1)}},
        {"no step comes within two slow steps of the pause held up, however long the run",
         {Seconds(0.125), Seconds(0.25), 50, Seconds(0.1)},
         10000,
         {"log 沿用此前学到的节奏：每个请求间隔约 0.12 秒", faster("0.11")},
         0.1125,
         {Seconds(0.1125), Seconds(0.25), 50, Seconds(0.1)}},
        {"a kept pace one slow step above the pace held up stays",
         {Seconds(0.125), Seconds(0.25), 50, Seconds(0.11875)},
         10000,
         {"log 沿用此前学到的节奏：每个请求间隔约 0.12 秒"},
         0.125,
         {Seconds(0.125), Seconds(0.25), 50, Seconds(0.11875)}},
        {"a kept pause at its lesson probes slowly too, not halving it",
         {Seconds(0.25), Seconds(0.25), 50, Seconds(0)},
         200,
         {"log 沿用此前学到的节奏：每个请求间隔约 0.25 秒", faster("0.24")},
         0.24375,
         {Seconds(0.25), Seconds(0.25), 50, Seconds(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingSink view;
        Pacing pacing(view, Seconds(0), Seconds(0), c.start);
        play(pacing, {clean(c.clean)});
        EXPECT_THAT(view.calls, ElementsAreArray(c.lines));
        // The jitter is at most 30 %, so the pause now shows in the bounds of every draw.
        for (int i = 0; i < 20; ++i) {
            const auto pause = pacing.nextPause().count();
            EXPECT_GE(pause, std::floor(c.pauseNow * 700) - 1);
            EXPECT_LE(pause, std::ceil(c.pauseNow * 1300));
        }
        const LearnedPace kept = pacing.learned();
        EXPECT_NEAR(kept.pause.count(), c.kept.pause.count(), 1e-9);
        EXPECT_NEAR(kept.lesson.count(), c.kept.lesson.count(), 1e-9);
        EXPECT_EQ(kept.stretch, c.kept.stretch);
        EXPECT_NEAR(kept.heldAt.count(), c.kept.heldAt.count(), 1e-9);
    }
}

TEST(Pacing, aRunThatStartsFromALearnedPauseWaitsBeforeItsFirstRequestToo) {
    // The run it learned from may have sent its last request just before this one starts.
    // The pause counts from the moment the pace was taken, so the clock starts before that; the
    // shortest jittered pause of 0.2 s is 0.14 s, less a rounding to whole milliseconds.
    const auto start = std::chrono::steady_clock::now();
    RecordingSink view;
    Pacing pacing(view, Seconds(0), Seconds(0), {Seconds(0.2), Seconds(0.2), 50});
    pacing.beforeRequest();
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(139));
}

TEST(Pacing, anEarlierRunsPaceIsTakenWithinBounds) {
    const struct {
        const char* reason;
        LearnedPace start;
        LearnedPace taken;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing learned", {}, {Seconds(0), Seconds(0), 50}, {}},
        {"only a lesson: full pace until the next sign",
         {Seconds(0), Seconds(1), 0},
         {Seconds(0), Seconds(1), 50},
         {}},
        {"a pause longer than its lesson",
         {Seconds(2), Seconds(1), 50},
         {Seconds(2), Seconds(2), 50},
         {"log 沿用此前学到的节奏：每个请求间隔约 2 秒"}},
        {"beyond every bound",
         {Seconds(1e9), Seconds(-5), 1 << 30},
         {Seconds(30), Seconds(30), 1600},
         {"log 沿用此前学到的节奏：每个请求间隔约 30 秒"}},
        {"below every bound",
         {Seconds(-1), Seconds(-1), -7, Seconds(-1)},
         {Seconds(0), Seconds(0), 50, Seconds(0)},
         {}},
        {"a held pace at or above the kept pause says nothing",
         {Seconds(1), Seconds(1), 50, Seconds(1)},
         {Seconds(1), Seconds(1), 50, Seconds(0)},
         {"log 沿用此前学到的节奏：每个请求间隔约 1 秒"}},
        {"a held pace below the kept pause",
         {Seconds(1), Seconds(1), 50, Seconds(0.5)},
         {Seconds(1), Seconds(1), 50, Seconds(0.5)},
         {"log 沿用此前学到的节奏：每个请求间隔约 1 秒"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingSink view;
        Pacing pacing(view, Seconds(0), Seconds(0), c.start);
        EXPECT_EQ(pacing.learned(), c.taken);
        EXPECT_THAT(view.calls, ElementsAreArray(c.lines));
    }
}

TEST(Pacing, secondsAreShownWithAboutTwoDigits) {
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {0.25, "0.25"}, {0.225, "0.23"}, {0.1, "0.1"},    {2, "2"},        {1.5, "1.5"},
        {12.4, "12"},   {30, "30"},      {0.001, "0.01"}, {1e-17, "0.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paceSecondsText(c.seconds), c.shown) << c.seconds;
    }
}

} // namespace
} // namespace velmora::test
