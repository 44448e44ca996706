#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/audio/server_clock.h"

namespace {

using platform::ServerClock;

// The steady clock counts from the machine's start and the wall clock from
// 1970, so a wall-clock time taken for a steady one is far off.
constexpr std::uint64_t kSteadyAtZeroUsec = 3'600'000'000;
constexpr std::int64_t kWallOverSteadyUsec = 1'700'000'000'000'000;
constexpr std::int64_t kSecondUsec = 1'000'000;
constexpr double kNeverMs = 1e9;

// The steady clock at `ms` of a script.
std::uint64_t At(double ms)
{
    return std::uint64_t(std::int64_t(kSteadyAtZeroUsec) + std::llround(ms * 1000));
}

// libpulse's stamp of a timing reply, from our wall clock when the request
// went out (`local`), the server's when it replied (`remote`) and ours when
// the reply came (`now`): the server's own where it falls between the other
// two, otherwise half the round trip after the request as our clock saw it.
std::uint64_t PulseStamp(std::int64_t local, std::int64_t remote, std::int64_t now)
{
    if (local <= remote && remote <= now)
        return std::uint64_t(remote);
    return std::uint64_t(local + std::abs(now - local) / 2);
}

// A sound server playing one stream, scripted in milliseconds of the steady
// clock. Its graph takes a step of the stream's sound at the start of every
// step while `taking`, and while `replying` it stamps a timing reply every
// 5 ms, to a request sent half a round trip before, and the reply comes half
// a round trip after. Its sink holds `sinkMs`, or more while a queue from
// before the stream plays out (until `queuedUntilMs`). Our wall clock steps
// by `wallStepUsec` at `wallStepAtMs`; the server's runs `serverAheadUsec`
// ahead of ours (0 for a server on this machine) and steps with it.
struct Server {
    int rate = 48000;
    std::uint64_t stepSamples = 480;
    double sinkMs = 50;
    double queuedUntilMs = 0;
    bool taking = true;
    bool playing = true;
    bool suspended = false;
    bool replying = true;
    double rttMs = 1;  // under 5 ms: one request at a time
    std::int64_t serverAheadUsec = 0;
    double wallStepAtMs = kNeverMs;
    std::int64_t wallStepUsec = 0;

    ServerClock clock;
    std::uint64_t taken = 0;
    std::uint64_t steps = 0;
    int startMs = 0;
    int next = 0;  // the next millisecond to run
    std::optional<platform::ServerTiming> inFlight;

    // A new stream from `ms`; a reply about the one before is dropped.
    void Start(int ms)
    {
        startMs = ms;
        next = ms;
        taken = 0;
        steps = 0;
        inFlight.reset();
        clock.Start(At(ms), rate);
    }

    // Our wall clock at `ms`.
    std::int64_t Wall(double ms) const
    {
        return std::int64_t(At(ms)) + kWallOverSteadyUsec + (ms >= wallStepAtMs ? wallStepUsec : 0);
    }

    // The reply the server stamps at `ms`.
    platform::ServerTiming Answer(int ms) const
    {
        const double asked = ms - rttMs / 2;
        const double came = ms + rttMs / 2;
        const double sink = std::max(sinkMs, queuedUntilMs - ms);
        platform::ServerTiming reply;
        reply.stamp = PulseStamp(Wall(asked), Wall(ms) + serverAheadUsec, Wall(came));
        reply.wallCame = std::uint64_t(Wall(came));
        reply.asked = At(asked);
        reply.came = At(came);
        reply.taken = taken;
        reply.sinkUsec = std::uint64_t(std::llround(sink * 1000));
        reply.playing = playing;
        reply.suspended = suspended;
        return reply;
    }

    // Runs up to `until`, calling check(ms) after every millisecond, once the
    // replies that came within it are in: it may ask at a time just before a
    // reply came, as the player does with a `now` read before it locks.
    template <class Check>
    void RunTo(int until, Check check)
    {
        for (; next <= until; ++next) {
            for (; startMs + double(steps * stepSamples) * 1000 / rate <= next; ++steps)
                taken += taking ? stepSamples : 0;
            if (replying && next % 5 == 0)
                inFlight = Answer(next);
            if (inFlight && inFlight->came < At(next + 1)) {
                clock.Reply(*inFlight);
                inFlight.reset();
            }
            check(next);
        }
    }
    void RunTo(int until)
    {
        RunTo(until, [](int) {});
    }

    double Ms(std::uint64_t samples) const { return double(samples) * 1000 / rate; }
    // The heard position in milliseconds of the stream, -1 when none is known.
    double HeardMs(int ms) const
    {
        const auto heard = clock.Heard(At(ms));
        return heard ? Ms(*heard) : -1;
    }
    bool Stalled(int ms) const { return clock.Stalled(At(ms), true).has_value(); }
};

// Position error allowed against the sound: a graph step of 10 ms and the
// 5 ms between replies.
constexpr double kToleranceMs = 15;
// While the server takes nothing, the newest readings are the lowest, and the
// few lowest of the window (25 ms of readings) are left out as early replies:
// a held position may stand that much further on.
constexpr double kHeldToleranceMs = kToleranceMs + 25;

// The furthest a run of positions strays from what they should be.
struct Worst {
    double by = 0;
    int at = -1;

    void See(int ms, double heard, double expected)
    {
        if (at < 0 || std::abs(heard - expected) > std::abs(by)) {
            by = heard - expected;
            at = ms;
        }
    }
};

std::ostream& operator<<(std::ostream& out, const Worst& w)
{
    return out << "off by " << w.by << " ms at " << w.at << " ms";
}

// A steady stream: 10 ms graph steps and a 50 ms sink.
void RunSteady(Server& s, int until)
{
    s.Start(0);
    Worst heard;
    s.RunTo(until, [&](int t) {
        if (t >= 100)
            heard.See(t, s.HeardMs(t), t - s.sinkMs);
        ASSERT_FALSE(s.Stalled(t)) << "at " << t << " ms";
    });
    ASSERT_LE(std::abs(heard.by), kToleranceMs) << heard;
}

// A steady stream until 2000 ms, when the server stops taking but goes on
// replying: the position holds where the sound stopped, and the stall is
// said a second after the last take, with nothing to give no stall at all.
void ExpectAStallASecondAfterTheLastTake(Server& s)
{
    RunSteady(s, 2000);
    const double where = s.HeardMs(2000);
    s.taking = false;  // the last step taken was at 2000 ms

    std::optional<int> said;
    Worst held;
    s.RunTo(4000, [&](int t) {
        held.See(t, s.HeardMs(t), where);
        EXPECT_FALSE(s.clock.Stalled(At(t), false)) << "nothing to give, at " << t << " ms";
        const auto stall = s.clock.Stalled(At(t), true);
        if (said) {
            EXPECT_TRUE(stall) << "the stall went away at " << t << " ms";
        } else if (stall) {
            said = t;
            EXPECT_EQ(stall->since, At(2000));
            EXPECT_NEAR(s.Ms(stall->heard), where, kToleranceMs);
        }
    });
    EXPECT_LE(std::abs(held.by), kHeldToleranceMs) << "held " << held;
    ASSERT_TRUE(said);
    EXPECT_GE(*said, 3000);
    EXPECT_LT(*said, 3500);
}

}  // namespace

// The server stops taking but goes on replying with fresh timestamps (the
// PipeWire daemon stopped behind a pipewire-pulse that still answers).
TEST(ServerClock, FrozenReadIndexHoldsAndStallsASecondAfterTheLastTake)
{
    Server s;
    ExpectAStallASecondAfterTheLastTake(s);
}

// The server's replies stop coming (pipewire-pulse stopped or hung).
TEST(ServerClock, RepliesThatStopHoldAndStallASecondAfterTheLastTake)
{
    Server s;
    RunSteady(s, 2000);
    const double where = s.HeardMs(2000);
    s.replying = false;  // the last reply was at 2000 ms

    std::optional<int> said;
    Worst heard;
    s.RunTo(4000, [&](int t) {
        // Counted on for a while, then held.
        heard.See(t, s.HeardMs(t), where + std::min(t - 2000, 250));
        if (t > 2250) {
            EXPECT_EQ(s.clock.Heard(At(t)), s.clock.Heard(At(2250))) << "at " << t << " ms";
        }
        const auto stall = s.clock.Stalled(At(t), true);
        if (stall && !said) {
            said = t;
            EXPECT_EQ(stall->since, At(2000));
            EXPECT_NEAR(s.Ms(stall->heard), where, kToleranceMs);
        }
    });
    EXPECT_LE(std::abs(heard.by), kToleranceMs) << heard;
    ASSERT_TRUE(said);
    EXPECT_GE(*said, 3000);
    EXPECT_LT(*said, 3500);
}

// The server takes nothing for a while, and no stall is to be said: the
// position holds and goes on from where it held when the server takes again.
TEST(ServerClock, HoldsWhileTheServerTakesNothingAndGoesOnAfter)
{
    struct Case {
        const char* name;
        int holdMs;
        bool playing;
        bool suspended;
    };
    const Case cases[] = {
        {"an underrun shorter than a second", 600, false, false},
        {"a suspended sink", 1500, true, true},
        {"a suspended sink in an underrun", 1500, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        RunSteady(s, 2000);
        const double where = s.HeardMs(2000);
        s.taking = false;
        s.playing = c.playing;
        s.suspended = c.suspended;
        const int resume = 2000 + c.holdMs;
        Worst held;
        // Once the read index has stood a while, the position stands still.
        std::optional<std::uint64_t> standing;
        s.RunTo(resume - 1, [&](int t) {
            held.See(t, s.HeardMs(t), where);
            EXPECT_FALSE(s.Stalled(t)) << "at " << t << " ms";
            if (t >= 2300) {
                const auto now = s.clock.Heard(At(t));
                if (!standing)
                    standing = now;
                EXPECT_EQ(now, standing) << "at " << t << " ms";
            }
        });
        s.taking = true;
        s.playing = true;
        s.suspended = false;
        Worst after;
        s.RunTo(resume + 2000, [&](int t) {
            after.See(t, s.HeardMs(t), where + (t - resume));
            EXPECT_FALSE(s.Stalled(t)) << "at " << t << " ms";
        });
        EXPECT_LE(std::abs(held.by), kHeldToleranceMs) << "held " << held;
        EXPECT_LE(std::abs(after.by), kHeldToleranceMs) << "after " << after;
    }
}

// A sink that holds 1.3 s before the stream's first sound plays that first
// and then the stream, in step, and that is no stall: a sink whose latency is
// that long, taking from the first request; and a PulseAudio null sink idling
// at 2 s, which has 1.3 s queued from before the stream joined and takes
// nothing until that is nearly played.
TEST(ServerClock, SinkQueueBeforeTheFirstSoundIsWaitedOut)
{
    struct Case {
        const char* name;
        double sinkMs, queuedUntilMs;
        int takesFromMs;
    };
    const Case cases[] = {
        {"a sink of 1.3 s, read index moving from the first request", 1300, 0, 0},
        {"a queue from before the stream, read index still until it is nearly played", 150, 1300, 1150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        s.sinkMs = c.sinkMs;
        s.queuedUntilMs = c.queuedUntilMs;
        s.taking = c.takesFromMs == 0;
        s.Start(0);
        std::optional<int> moved;
        Worst heard;
        const auto check = [&](int t) {
            const double ms = s.HeardMs(t);
            if (ms != 0 && !moved)
                moved = t;
            heard.See(t, ms, std::max(0, t - 1300));
            EXPECT_FALSE(s.Stalled(t)) << "at " << t << " ms";
        };
        s.RunTo(c.takesFromMs - 1, check);
        s.taking = true;
        s.RunTo(4000, check);
        ASSERT_TRUE(moved);
        EXPECT_GE(*moved, 1300 - kToleranceMs) << "moved before the first sound was heard";
        EXPECT_LE(std::abs(heard.by), kToleranceMs) << heard;
    }
}

// pipewire-pulse: the graph takes 2048 samples at the start of each step of
// 46 ms and says its sink holds nothing, while the step plays out over the
// step.
TEST(ServerClock, PipeWireStepsStayWithinAStepOfTheSound)
{
    Server s;
    s.rate = 44100;
    s.stepSamples = 2048;
    s.sinkMs = 0;
    s.Start(0);
    std::vector<double> ahead;
    s.RunTo(5000, [&](int t) {
        const auto heard = s.clock.Heard(At(t));
        ASSERT_TRUE(heard);
        const double by = double(*heard) - double(t) * s.rate / 1000;
        EXPECT_LE(std::abs(by), double(s.stepSamples)) << "at " << t << " ms";
        ahead.push_back(by);
        EXPECT_FALSE(s.Stalled(t)) << "at " << t << " ms";
    });
    std::nth_element(ahead.begin(), ahead.begin() + std::ptrdiff_t(ahead.size() / 2), ahead.end());
    EXPECT_LT(ahead[ahead.size() / 2], double(s.stepSamples));
}

// A server that takes none of the stream has stalled where the stream
// started, a second after its sink would have played what it held: one that
// never answers (nothing is known of the position), and one that stops behind
// a queue from before the stream.
TEST(ServerClock, AServerThatTakesNothingOfTheStreamStallsWhereItStarted)
{
    struct Case {
        const char* name;
        int startMs;
        bool replying;
        double queuedUntilMs;
        int stallsAtMs;
    };
    const Case cases[] = {
        {"no reply", 500, false, 0, 1500},
        {"stopped behind a queue", 0, true, 1300, 2300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        s.sinkMs = 150;
        s.queuedUntilMs = c.queuedUntilMs;
        s.taking = false;
        s.replying = c.replying;
        s.Start(c.startMs);
        s.RunTo(3000, [&](int t) {
            if (!c.replying) {
                EXPECT_FALSE(s.clock.Heard(At(t))) << "at " << t << " ms";
            }
            EXPECT_FALSE(s.clock.Stalled(At(t), false)) << "at " << t << " ms";
            const auto stall = s.clock.Stalled(At(t), true);
            ASSERT_EQ(stall.has_value(), t >= c.stallsAtMs) << "at " << t << " ms";
            if (stall) {
                EXPECT_EQ(stall->since, At(c.startMs));
                EXPECT_EQ(stall->heard, 0u);
            }
        });
    }
}

// A stream started after one that stalled starts with nothing of it.
TEST(ServerClock, StartForgetsTheStreamBefore)
{
    Server s;
    RunSteady(s, 1000);
    s.taking = false;
    s.RunTo(2500);
    ASSERT_TRUE(s.Stalled(2500));

    s.taking = true;
    s.Start(2500);
    EXPECT_FALSE(s.Stalled(2500));
    EXPECT_FALSE(s.clock.Heard(At(2500)));
    EXPECT_EQ(s.clock.Taken(), 0u);
    Worst heard;
    s.RunTo(5000, [&](int t) {
        heard.See(t, s.HeardMs(t), std::max(0.0, t - 2500 - s.sinkMs));
        EXPECT_FALSE(s.Stalled(t)) << "at " << t << " ms";
    });
    EXPECT_LE(std::abs(heard.by), kToleranceMs) << heard;
}

// A reply is placed where its stamp says on our wall clock, and never outside
// its round trip: a step of the wall clock between the request and the reply
// moves it by no more than that.
TEST(ServerClock, AReplyIsPlacedWithinItsRoundTrip)
{
    struct Case {
        const char* name;
        // Wall-clock times after the request went out, in microseconds.
        std::int64_t remote, now;
        std::int64_t placed;  // after the request, on the steady clock
    };
    const Case cases[] = {
        {"a server on this machine: its own stamp", 300, 1000, 300},
        {"a server 3 s ahead: half way", 3'000'300, 1000, 500},
        {"a server 3 s behind: half way", -2'999'700, 1000, 500},
        {"our clock steps 5 s on before the server stamps", 5'000'300, 5'001'000, 300},
        {"our clock steps 5 s on after the server stamps", 300, 5'001'000, 0},
        {"our clock steps 5 s back before the server stamps", -4'999'700, -4'999'000, 1000},
        {"our clock steps 5 s back after the server stamps", 300, -4'999'000, 1000},
    };
    const std::int64_t local = std::int64_t(At(1000)) + kWallOverSteadyUsec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ServerTiming reply;
        reply.stamp = PulseStamp(local, local + c.remote, local + c.now);
        reply.wallCame = std::uint64_t(local + c.now);
        reply.asked = At(1000);
        reply.came = At(1001);
        EXPECT_EQ(platform::ReplyTime(reply), At(1000) + std::uint64_t(c.placed));
    }
}

// Neither a step of the wall clock, nor a server whose clock is not ours,
// moves a steady stream or says it was lost: the replies are placed on the
// steady clock, and those libpulse does not call synchronized count as well.
TEST(ServerClock, ASteadyStreamHoldsItsPlaceWhateverTheWallClocksDo)
{
    struct Case {
        const char* name;
        double stepAtMs;
        std::int64_t stepUsec;
        std::int64_t serverAheadUsec;
    };
    // The server stamps at 3000 ms a reply asked for at 2999.5 ms that comes
    // at 3000.5 ms; no reply is on its way at 3002 ms.
    const Case cases[] = {
        {"our wall clock steps 5 s on", 3002, 5 * kSecondUsec, 0},
        {"our wall clock steps 5 s back", 3002, -5 * kSecondUsec, 0},
        {"a step 5 s on between a request and its stamp", 2999.75, 5 * kSecondUsec, 0},
        {"a step 5 s back between a request and its stamp", 2999.75, -5 * kSecondUsec, 0},
        {"a step 5 s on between a stamp and its reply", 3000.25, 5 * kSecondUsec, 0},
        {"a step 5 s back between a stamp and its reply", 3000.25, -5 * kSecondUsec, 0},
        {"a server clock 3 s ahead", kNeverMs, 0, 3 * kSecondUsec},
        {"a server clock 3 s behind", kNeverMs, 0, -3 * kSecondUsec},
        {"a server clock 50 ms ahead", kNeverMs, 0, 50'000},
        {"a server clock 50 ms behind", kNeverMs, 0, -50'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        s.wallStepAtMs = c.stepAtMs;
        s.wallStepUsec = c.stepUsec;
        s.serverAheadUsec = c.serverAheadUsec;
        RunSteady(s, 6000);
    }
}

// A server that stops taking while the wall clock steps stalls a second after
// its last take, as on a wall clock that keeps still, and not at the step.
TEST(ServerClock, AStallIsSaidASecondAfterTheLastTakeThoughTheWallClockSteps)
{
    struct Case {
        const char* name;
        double stepAtMs;
        std::int64_t stepUsec;
    };
    const Case cases[] = {
        {"5 s on", 2502, 5 * kSecondUsec},
        {"5 s back", 2502, -5 * kSecondUsec},
        {"5 s on between a stamp and its reply", 2500.25, 5 * kSecondUsec},
        {"5 s back between a stamp and its reply", 2500.25, -5 * kSecondUsec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        s.wallStepAtMs = c.stepAtMs;
        s.wallStepUsec = c.stepUsec;
        ExpectAStallASecondAfterTheLastTake(s);
    }
}
