#include "collectors/Pacing.h"
#include "RecordingView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
    RecordingView view;
    Pacing pacing(view);
    play(pacing, {clean(1000)});
    EXPECT_EQ(pacing.nextPause(), milliseconds(0));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(pacing.learned().empty());
}

TEST(Pacing, learnsFromSignsAndShortensStepByStepWithALineForEachChange) {
    const struct {
        const char* reason;
        std::vector<Event> events;
        std::vector<std::string> lines;
        double pause;
        double lesson;
        int stretch;
    } cases[] = {
        {"a marketplace that counts requests holds a run up whatever its pace: the first sign only teaches",
         {kSign, clean(100)},
         {},
         0,
         0.25,
         50},
        {"the second sign starts from the lesson", {kSign, kSign}, {slower("0.25")}, 0.25, 0.25, 50},
        {"a stretch of 50 clean requests takes a tenth of the lesson off",
         {kSign, kSign, clean(49)},
         {slower("0.25")},
         0.25,
         0.25,
         50},
        {"one more makes the stretch",
         {kSign, kSign, clean(50)},
         {slower("0.25"), faster("0.23")},
         0.225,
         0.25,
         50},
        {"ten stretches bring back full pace, and half the lesson is forgotten, not below the first",
         {kSign, kSign, clean(500)},
         {slower("0.25"), faster("0.23"), faster("0.2"), faster("0.18"), faster("0.15"), faster("0.13"),
          faster("0.1"), faster("0.075"), faster("0.05"), faster("0.025"), kFullPace},
         0,
         0.25,
         50},
        {"a sign while stepping down doubles the pause now when that is longer than the lesson, and the "
         "steps come half as often",
         {kSign, kSign, clean(50), kSign, kSign},
         {slower("0.25"), faster("0.23"), slower("0.45"), slower("0.9")},
         0.9,
         0.9,
         200},
        {"a sign once the pause is below half the lesson starts from the lesson again",
         {kSign, kSign, clean(300), kSign},
         {slower("0.25"), faster("0.23"), faster("0.2"), faster("0.18"), faster("0.15"), faster("0.13"),
          faster("0.1"), slower("0.25")},
         0.25,
         0.25,
         100},
        {"the pause stops growing at 30 s",
         std::vector<Event>(12, kSign),
         {slower("0.25"), slower("0.5"), slower("1"), slower("2"), slower("4"), slower("8"), slower("16"),
          slower("30")},
         30,
         30,
         1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingView view;
        Pacing pacing(view);
        play(pacing, c.events);
        EXPECT_THAT(view.calls, ElementsAreArray(c.lines));
        const LearnedPace learned = pacing.learned();
        EXPECT_NEAR(learned.pause.count(), c.pause, 1e-9);
        EXPECT_NEAR(learned.lesson.count(), c.lesson, 1e-9);
        EXPECT_EQ(learned.stretch, c.stretch);
    }
}

TEST(Pacing, theUsersDelayIsAFloorThatThePaceNeverGoesBelow) {
    RecordingView view;
    Pacing pacing(view, Seconds(1), Seconds(1));
    play(pacing, {kSign, kSign});
    EXPECT_THAT(view.calls, ElementsAreArray({slower("2")})) << "twice the pace the delay kept";
    play(pacing, {clean(1000)});
    EXPECT_THAT(view.calls, ElementsAreArray({slower("2"), faster("1.8"), faster("1.6"), faster("1.4"),
                                              faster("1.2"), faster("1")}))
        << "down to the delay, and no word of full pace";
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(pacing.nextPause(), milliseconds(1000));
    }
}

TEST(Pacing, aLearnedPauseIsJitteredByUpToThirtyPercent) {
    RecordingView view;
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
    RecordingView view;
    Pacing pacing(view, Seconds(0), Seconds(0), {Seconds(0.5), Seconds(0.5), 100});
    EXPECT_THAT(view.calls, ElementsAreArray({"log 沿用此前学到的节奏：每个请求间隔约 0.5 秒"}));
    EXPECT_EQ(pacing.learned(), (LearnedPace{Seconds(0.5), Seconds(0.5), 100}));
    play(pacing, {clean(99)});
    EXPECT_EQ(view.calls.size(), 1u) << "the stretch it learned holds";
    play(pacing, {clean(1)});
    EXPECT_EQ(view.calls.back(), faster("0.45"));
}

TEST(Pacing, aRunThatStartsFromALearnedPauseWaitsBeforeItsFirstRequestToo) {
    // The run it learned from may have sent its last request just before this one starts.
    // The pause counts from the moment the pace was taken, so the clock starts before that; the
    // shortest jittered pause of 0.2 s is 0.14 s, less a rounding to whole milliseconds.
    const auto start = std::chrono::steady_clock::now();
    RecordingView view;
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
        {"below every bound", {Seconds(-1), Seconds(-1), -7}, {Seconds(0), Seconds(0), 50}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingView view;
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
