// The wave output on real sound servers, each started privately by the test:
// PulseAudio, and PipeWire through pipewire-pulse. What the server's monitor
// records is compared with what was played. PulseAudio also runs with a wall
// clock of its own, as a server on another machine has: libpulse then calls
// none of its timing replies synchronized.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/wait.h"
#include "platform/audio/waveout.h"
#include "platform/system/console.h"
#include "sound_server.h"

namespace {

using namespace std::chrono_literals;
using soundtest::Hang;
using soundtest::MonitorRecording;
using soundtest::NullSink;
using soundtest::Quote;
using soundtest::ServerKind;
using soundtest::SoundServer;
using testwait::WaitFor;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRate = 44100;
const WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 1, kRate, 2 * kRate, 2, 16, 0};

// 1.4 seconds in which no sample is 0 and no value comes twice, so that a
// recording tells silence, skips and repeats apart.
std::vector<std::int16_t> Song()
{
    std::vector<std::int16_t> song(kRate * 14 / 10);
    for (std::size_t i = 0; i < song.size(); ++i) {
        const int v = int((i * 7919) % 65534) - 32767;
        song[i] = std::int16_t(v >= 0 ? v + 1 : v);
    }
    return song;
}

// Plays the song from a sample on, as the music does: the stretch from there
// to the end, looped. The longest a seek or a position call took is kept,
// as the frame loop would feel it.
class Player {
public:
    explicit Player(std::vector<std::int16_t>& song) : song_(song) {}
    ~Player() { Stop(); }

    MMRESULT Play(std::size_t from)
    {
        const Timed timed(longest_);
        Stop();
        header_ = {};
        header_.lpData = reinterpret_cast<char*>(song_.data() + from);
        header_.dwBufferLength = DWORD((song_.size() - from) * 2);
        header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header_.dwLoops = 0xFFFFFFFFu;
        const MMRESULT opened = waveOutOpen(&handle_, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL);
        if (opened != MMSYSERR_NOERROR)
            return opened;
        open_ = true;
        waveOutPrepareHeader(handle_, &header_, sizeof header_);
        return waveOutWrite(handle_, &header_, sizeof header_);
    }
    void Stop()
    {
        if (open_) {
            waveOutReset(handle_);
            waveOutClose(handle_);
            open_ = false;
        }
    }
    DWORD Position() const
    {
        const Timed timed(longest_);
        MMTIME t = {};
        t.wType = TIME_SAMPLES;
        waveOutGetPosition(handle_, &t, sizeof t);
        return t.u.sample;
    }
    // The longest call since the last time this was asked.
    SteadyClock::duration TakeLongest() { return std::exchange(longest_, SteadyClock::duration{}); }

private:
    struct Timed {
        explicit Timed(SteadyClock::duration& longest) : longest(longest) {}
        ~Timed() { longest = std::max(longest, SteadyClock::now() - start); }
        SteadyClock::duration& longest;
        const SteadyClock::time_point start = SteadyClock::now();
    };

    std::vector<std::int16_t>& song_;
    HWAVEOUT handle_ = nullptr;
    WAVEHDR header_ = {};
    bool open_ = false;
    mutable SteadyClock::duration longest_{};
};

// Where the recording leaves the song: played from `from`, looping back to
// `from` after the end. Silence may come between two samples (an underrun).
// A repeat, a step back or a sample from elsewhere breaks the order, except
// where a sound server late on a loaded machine leaves it, which is counted
// (the benchmark counts those) and followed:
// - it drops a step of sound, after which the song goes on further ahead;
// - PipeWire runs a stream that has just started for whole cycles of its
//   graph (powers of two, 256 samples and up) before the sink hears it, so
//   that the start comes that many cycles further on, after at least that
//   much silence (pacat loses its start the same way);
// - its sink, finding no new cycle from the stream, plays the last one again.
struct Follow {
    std::size_t start = 0;    // index in the recording of the first sample
    std::size_t matched = 0;  // samples of the song in order from there
    std::size_t silences = 0;
    std::size_t skips = 0;
    std::size_t repeats = 0;    // cycles the server played twice
    std::size_t lostFirst = 0;  // samples of the start the server lost
    std::size_t offset = 0;     // into the stretch from `from`, counted on past its end
    std::size_t wraps = 0;      // times the song's end led back to `from`
    std::size_t end = 0;        // index in the recording where the order broke, or the limit
};

constexpr std::size_t kCycle = 256;
constexpr std::size_t kLongestSkip = kRate / 5;
constexpr std::size_t kLongestLostStart = 4 * 2048;
constexpr std::size_t kLongestRepeat = 4 * 2048;

// `after`: a follow of the same stream that this one goes on from.
// `heard`: filled, at each recording index past the first sample, with the
// offset reached after the sample before it.
Follow FollowSong(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& song,
                  std::size_t from, std::size_t limit = SIZE_MAX, const Follow* after = nullptr,
                  std::vector<std::size_t>* heard = nullptr)
{
    const std::size_t stretch = song.size() - from;
    const auto sample = [&](std::size_t offset) { return song[from + offset % stretch]; };
    Follow f = after ? *after : Follow{};
    limit = std::min(limit, recorded.size());
    std::size_t i = at;
    while (i < limit && recorded[i] == 0)
        ++i;
    f.start = i;
    // Whether the server's own leaving of the order explains the sample.
    const auto rejoin = [&](std::int16_t value) {
        if (f.matched == 0) {
            std::size_t silence = 0;
            while (silence < i && recorded[i - 1 - silence] == 0)
                ++silence;
            for (std::size_t lost = kCycle; lost <= std::min(silence, kLongestLostStart); lost += kCycle) {
                if (sample(lost) == value) {
                    f.offset = f.lostFirst = lost;
                    ++f.skips;
                    return true;
                }
            }
            return false;
        }
        for (std::size_t ahead = 1; ahead <= kLongestSkip; ++ahead) {
            if (sample(f.offset + ahead) == value) {
                f.offset += ahead;
                ++f.skips;
                return true;
            }
        }
        for (std::size_t back = kCycle; back <= std::min(f.offset, kLongestRepeat); back += kCycle) {
            if (sample(f.offset - back) == value) {
                f.offset -= back;
                ++f.repeats;
                return true;
            }
        }
        return false;
    };
    bool silent = false;
    for (; i < limit; ++i) {
        if (recorded[i] == 0) {
            if (!silent)
                ++f.silences;
            silent = true;
        } else {
            silent = false;
            if (recorded[i] != sample(f.offset) && !rejoin(recorded[i]))
                break;
            ++f.matched;
            ++f.offset;
        }
        if (heard)
            (*heard)[i + 1] = f.offset;
    }
    f.end = i;
    f.wraps = f.offset / stretch;
    return f;
}

// For messages: which of the song's samples was recorded at `i` (the song's
// size when none, or past the recording's end).
std::size_t SampleOf(const std::vector<std::int16_t>& song, const std::vector<std::int16_t>& recorded, std::size_t i)
{
    if (i >= recorded.size())
        return song.size();
    return std::size_t(std::find(song.begin(), song.end(), recorded[i]) - song.begin());
}

// Waits until the monitor has recorded this many samples of sound after the
// first one at or after `at`; whether it has.
bool WaitHeard(const MonitorRecording& monitor, std::size_t at, std::size_t samples)
{
    return WaitFor(
        [&] {
            const std::vector<std::int16_t> recorded = monitor.Samples();
            std::size_t i = at;
            while (i < recorded.size() && recorded[i] == 0)
                ++i;
            return i < recorded.size() && recorded.size() - i >= samples;
        },
        20, 0.02);
}

// Positions read every 5 ms for a while, with the time of each reading.
using Readings = std::vector<std::pair<SteadyClock::time_point, DWORD>>;

Readings ReadPositions(const Player& player, SteadyClock::duration span)
{
    Readings reported;
    const auto end = SteadyClock::now() + span;
    while (SteadyClock::now() < end) {
        reported.push_back({SteadyClock::now(), player.Position()});
        std::this_thread::sleep_for(5ms);
    }
    return reported;
}

// The position reported against what the monitor heard of the song played
// from `from`: within 40 ms of it, in the median.
void ExpectInStep(const MonitorRecording& monitor, const Readings& reported, const std::vector<std::int16_t>& song,
                  std::size_t from)
{
    // The monitor gets a sample when the sink plays it: when a piece of the
    // recording arrives, the samples recorded since the song's first one are
    // what has been heard (the recorder's own delay aside). The position
    // reported then, between two readings, is compared with that count.
    const std::vector<std::int16_t> recorded = monitor.Samples();
    // Samples of the song up to a recording index, skips included.
    std::vector<std::size_t> songIndex(recorded.size() + 1, 0);
    const Follow heard = FollowSong(recorded, 0, song, from, SIZE_MAX, nullptr, &songIndex);
    ASSERT_LT(heard.start, recorded.size()) << "nothing was heard";
    ASSERT_EQ(heard.end, recorded.size()) << "the song was not heard in order: the song's sample "
                                          << SampleOf(song, recorded, heard.end) << " after " << heard.matched;
    std::vector<double> offsets;  // milliseconds the position is ahead
    std::size_t r = 0;
    for (const auto& [when, count] : monitor.Arrivals()) {
        // After the start has settled.
        if (count < heard.start + kRate / 2)
            continue;
        while (r + 1 < reported.size() && reported[r + 1].first < when)
            ++r;
        if (r + 1 >= reported.size() || reported[r].first > when || reported[r].second == 0 || count <= heard.start)
            continue;
        const auto& [t0, p0] = reported[r];
        const auto& [t1, p1] = reported[r + 1];
        const double share = std::chrono::duration<double>(when - t0) / std::chrono::duration<double>(t1 - t0);
        const double position = p0 + share * (double(p1) - double(p0));
        offsets.push_back((position - double(songIndex[count])) * 1000.0 / kRate);
    }
    ASSERT_GT(offsets.size(), 20u);
    std::sort(offsets.begin(), offsets.end());
    const double median = offsets[offsets.size() / 2];
    std::printf("position ahead of the monitor: median %.1f ms (of %zu), %zu skips, %zu silences, %zu repeats\n",
                median, offsets.size(), heard.skips, heard.silences, heard.repeats);
    // A position that counted the sound queued in the server as heard would
    // be ahead by the depth of that queue, a quarter of a second. PulseAudio
    // reports its sink's latency; pipewire-pulse reports none and counts a
    // step of the graph (46 ms here) as played when the graph takes it: a
    // position read from a single reply runs ahead by up to that step.
    EXPECT_GT(median, -40.0) << "the position runs behind what is heard";
    EXPECT_LT(median, 40.0) << "the position runs ahead of what is heard";
}

// The position keeps real time (in silence, or once the sound has started):
// between two readings it moves by the time between them, within half a
// percent.
void ExpectRealTime(const Player& player)
{
    struct Reading {
        SteadyClock::time_point before, after;
        DWORD position;
    };
    const auto read = [&] {
        Reading r;
        r.before = SteadyClock::now();
        r.position = player.Position();
        r.after = SteadyClock::now();
        return r;
    };
    const Reading first = read();
    std::this_thread::sleep_for(2s);
    const Reading second = read();
    const double moved = double(second.position - first.position) / kRate;
    const double least = std::chrono::duration<double>(second.before - first.after).count();
    const double most = std::chrono::duration<double>(second.after - first.before).count();
    EXPECT_GE(moved, least * 0.995) << "the position runs slow";
    EXPECT_LE(moved, most * 1.005) << "the position runs fast";
}

// On a sink that rewinds, the monitor may record a stretch twice, or out of
// order, around a rewind: FollowSong does not hold there. Left at the latency
// it has when nothing records it (as users have it), the sink mixes up to
// 2 s before it plays, and its monitor records what it mixes, in pieces of
// 2 s: when a sample arrives tells nothing of when it was heard. What can
// still be shown: no value comes twice in the song, so each sample recorded
// tells which of the song's it is, and the position can be held to real time.

// Where each value stands in the song, or -1 where it is not the song's.
std::vector<int> SongIndex(const std::vector<std::int16_t>& song)
{
    std::vector<int> index(65536, -1);
    for (std::size_t i = 0; i < song.size(); ++i)
        index[std::uint16_t(song[i])] = int(i);
    return index;
}

// The stretch played from `from` is taken as started at the first sample
// heard within this much of `from` (the sink may lose a little of a start)
// that does not follow the song's sample before it: an earlier stream may
// still sound there.
constexpr std::size_t kRoughStart = kRate / 20;
// Breaks in the order that rewinds may make in what is checked at once.
constexpr std::size_t kMostBreaks = 20;

// What the recording from `at` on shows of the song played from `from`,
// looped. Sound before the stretch's start is what the sink still had of an
// earlier stream.
struct Heard {
    std::size_t start = SIZE_MAX;  // index in the recording of the stretch's first sample
    std::size_t first = 0;         // which of the song's samples that is
    std::size_t samples = 0;       // non-silent samples from the start on
    std::size_t foreign = 0;       // of those, samples that are not the stretch's
    std::size_t breaks = 0;        // of the others, samples that do not follow the one before
};

Heard HearSong(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& song,
               std::size_t from)
{
    const std::vector<int> index = SongIndex(song);
    const long begin = long(from);
    const long stretch = long(song.size() - from);
    const auto of = [&](std::size_t i) { return index[std::uint16_t(recorded[i])]; };
    Heard h;
    std::size_t i = at;
    const auto starts = [&](std::size_t i) {
        return recorded[i] != 0 && of(i) >= begin && of(i) < begin + long(kRoughStart) &&
               !(i > 0 && recorded[i - 1] != 0 && of(i - 1) == of(i) - 1);
    };
    while (i < recorded.size() && !starts(i))
        ++i;
    h.start = i;
    if (i == recorded.size())
        return h;
    h.first = std::size_t(of(i));
    long last = of(i);
    for (; i < recorded.size(); ++i) {
        if (recorded[i] != 0) {
            ++h.samples;
            const long k = of(i);
            if (k < begin) {
                ++h.foreign;
            } else if (i > h.start) {
                // The shorter way round the loop.
                long step = k - last;
                if (step > stretch / 2)
                    step -= stretch;
                else if (step <= -stretch / 2)
                    step += stretch;
                if (step != 1)
                    ++h.breaks;
                last = k;
            }
        }
    }
    return h;
}

// The song played from `from` is heard from the recording's index `at` on:
// from its first samples, nothing but that stretch, and in order but for a
// few breaks; at least `least` samples of it.
void ExpectSongHeard(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& song,
                     std::size_t from, std::size_t least)
{
    const Heard h = HearSong(recorded, at, song, from);
    ASSERT_LT(h.start, recorded.size()) << "the song from its sample " << from << " was not heard";
    std::printf("heard from the song's sample %zu (played from %zu): %zu samples, %zu breaks in the order\n", h.first,
                from, h.samples, h.breaks);
    EXPECT_GE(h.samples, least) << "too little of the song was heard";
    EXPECT_EQ(h.foreign, 0u) << "samples from elsewhere in the song, or not the song's, were heard";
    EXPECT_LE(h.breaks, kMostBreaks) << "the song was not heard in order";
}

// Waits until the monitor has recorded this many samples of the song played
// from `from`, after the recording index `at`; whether it has.
bool WaitHeardFrom(const MonitorRecording& monitor, std::size_t at, const std::vector<std::int16_t>& song,
                   std::size_t from, std::size_t samples)
{
    return WaitFor(
        [&] {
            const std::vector<std::int16_t> recorded = monitor.Samples();
            const std::size_t start = HearSong(recorded, at, song, from).start;
            return start < recorded.size() && recorded.size() - start >= samples;
        },
        20, 0.02);
}

// The loss is said on the console; the layer notices it at a call, so the
// position is asked for while waiting.
const char kLostLine[] = "waveOut: the sound device was lost (";

testing::AssertionResult LossIsSaid(const Player& player, const ConsoleCapture& console)
{
    if (WaitFor(
            [&] {
                player.Position();
                return console.Text().find(kLostLine) != std::string::npos;
            },
            10))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the loss was not said; the console had: " << console.Text();
}

// A server as a test runs on it, how it hangs, and how far its wall clock is
// off the test's.
struct Setup {
    const char* name;
    ServerKind kind;
    NullSink sink;
    Hang hang;
    std::chrono::milliseconds wallClockOffset{};
};

class SoundServers : public testing::TestWithParam<Setup> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start()) << server.Error();
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
        // The tests' default is SDL's dummy driver; here the server is the point.
        unsetenv("SDL_AUDIODRIVER");
    }

    // Whether the monitor records exactly what was played: not on a sink that
    // rewinds.
    bool Exact() const { return server.kind == ServerKind::PipeWire || server.sink == NullSink::NoRewinds; }

    SoundServer server{GetParam().kind, GetParam().sink, GetParam().wallClockOffset};
    std::vector<std::int16_t> song = Song();
};

// Servers whose monitor records exactly what was played: not a sink that rewinds.
class ExactSoundServers : public SoundServers {};
// PulseAudio's two sinks, and the exact one on a server whose wall clock is off.
class PulseAudioSinks : public SoundServers {};
// The hang test, on the same servers and also on PipeWire's daemon stopped alone.
class HangingSoundServers : public SoundServers {};

std::string Name(const testing::TestParamInfo<Setup>& info)
{
    return info.param.name;
}

void PrintTo(const Setup& setup, std::ostream* out)
{
    *out << setup.name;
}

}  // namespace

// What the follow forgives a server must not hide a broken order.
TEST(FollowSong, ForgivesTheServersOwnLossesAndRepeatsButNoOtherBreak)
{
    const std::vector<std::int16_t> song = Song();
    struct Piece {
        std::size_t first, last;  // song samples [first, last); silence when first == last
    };
    struct Case {
        const char* what;
        std::size_t from;
        std::vector<Piece> pieces;
        bool inOrder;
        std::size_t lostFirst, skips, repeats, wraps;
    };
    const Case cases[] = {
        {"in order", 0, {{0, 0}, {0, 5000}}, true, 0, 0, 0, 0},
        {"a start lost by whole cycles, silence in their place", 0, {{600, 600}, {512, 5000}}, true, 512, 1, 0, 0},
        {"a start lost by more than the silence before it", 0, {{100, 100}, {256, 5000}}, false, 0, 0, 0, 0},
        {"a start lost by less than a cycle", 0, {{600, 600}, {100, 5000}}, false, 0, 0, 0, 0},
        {"a step lost on the way", 0, {{0, 2000}, {7, 7}, {2256, 5000}}, true, 0, 1, 0, 0},
        {"the last cycle played again", 0, {{0, 2048}, {1792, 5000}}, true, 0, 0, 1, 0},
        {"a stretch played again that is no cycle", 0, {{0, 2000}, {1900, 5000}}, false, 0, 0, 0, 0},
        {"a sample from elsewhere", 0, {{0, 2000}, {30000, 31000}}, false, 0, 0, 0, 0},
        {"looped back to the seek position", 50715, {{0, 0}, {50715, 61740}, {50715, 52000}}, true, 0, 0, 0, 1},
        {"looped back to the song's start after a seek", 50715, {{50715, 61740}, {0, 1000}}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int16_t> recorded(100, 0);
        for (const Piece& piece : c.pieces) {
            if (piece.first == piece.last)
                recorded.insert(recorded.end(), piece.first, 0);
            else
                recorded.insert(recorded.end(), song.begin() + long(piece.first), song.begin() + long(piece.last));
        }
        const Follow f = FollowSong(recorded, 0, song, c.from);
        EXPECT_EQ(f.end == recorded.size(), c.inOrder) << "broke at " << f.end << " of " << recorded.size();
        if (!c.inOrder)
            continue;
        EXPECT_EQ(f.lostFirst, c.lostFirst);
        EXPECT_EQ(f.skips, c.skips);
        EXPECT_EQ(f.repeats, c.repeats);
        EXPECT_EQ(f.wraps, c.wraps);
    }
}

TEST_P(SoundServers, PlaysTheSongFromTheRightSampleAfterAnOpenAndASeek)
{
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    ConsoleCapture console;
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitHeard(monitor, 0, kRate / 2)) << "nothing was heard: " << console.Text();
    // A seek near the end: the stretch from there loops within the recording.
    const std::size_t seekTo = song.size() - kRate / 4;
    const std::size_t seekedAt = monitor.Samples().size();
    ASSERT_EQ(player.Play(seekTo), MMRESULT(MMSYSERR_NOERROR));
    if (!Exact()) {
        // A sink that rewinds: the song from the right sample, with no exact
        // order (see HearSong).
        ASSERT_TRUE(WaitHeardFrom(monitor, seekedAt, song, seekTo, kRate / 2))
            << "the seek was not heard: " << console.Text();
        player.Stop();
        monitor.Stop();
        const std::vector<std::int16_t> recorded = monitor.Samples();
        {
            SCOPED_TRACE("the open");
            ExpectSongHeard({recorded.begin(), recorded.begin() + long(seekedAt)}, 0, song, 0, kRate / 4);
        }
        {
            SCOPED_TRACE("the seek");
            // Twice the stretch, and nothing from before it: it looped.
            ExpectSongHeard(recorded, seekedAt, song, seekTo, kRate / 2);
        }
        EXPECT_EQ(console.Text().find(kLostLine), std::string::npos) << console.Text();
        return;
    }
    ASSERT_TRUE(WaitHeard(monitor, seekedAt, kRate / 2)) << "nothing was heard after the seek";
    player.Stop();
    monitor.Stop();
    EXPECT_EQ(console.Text().find(kLostLine), std::string::npos) << console.Text();

    const std::vector<std::int16_t> recorded = monitor.Samples();
    const Follow opened = FollowSong(recorded, 0, song, 0, seekedAt);
    ASSERT_LT(opened.start, seekedAt) << "nothing was heard";
    EXPECT_EQ(opened.end, seekedAt) << "the song from its first sample broke off after " << opened.matched
                                    << " samples, at the song's sample " << SampleOf(song, recorded, opened.end);
    EXPECT_GE(opened.matched, std::size_t(kRate / 4));
    // What the sink still had of it when the seek came sounds out first.
    const Follow tail = FollowSong(recorded, seekedAt, song, 0, SIZE_MAX, &opened);
    // Then the song from the seek position, and after the song's end that
    // same stretch again.
    const Follow seeked = FollowSong(recorded, tail.end, song, seekTo);
    ASSERT_LT(seeked.start, recorded.size()) << "nothing was heard after the seek";
    EXPECT_GT(seeked.matched, 0u) << "the seek was heard from the song's sample "
                                  << SampleOf(song, recorded, seeked.start) << ", not " << seekTo;
    EXPECT_GE(seeked.wraps, 1u) << "the stretch after the seek did not loop";
    EXPECT_EQ(seeked.end, recorded.size())
        << "something else was heard after the seek: the song's sample " << SampleOf(song, recorded, seeked.end);
    std::printf("the server lost the first %zu and %zu samples of the streams, played %zu cycles twice\n",
                opened.lostFirst, seeked.lostFirst, tail.repeats + seeked.repeats);
}

TEST_P(ExactSoundServers, ReportsThePositionThatIsHeard)
{
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    const Readings reported = ReadPositions(player, 2500ms);
    player.Stop();
    monitor.Stop();
    ExpectInStep(monitor, reported, song, 0);
}

// After an open and after each of three seeks: nothing is said, and once the
// sound has started the position keeps real time. First with nothing
// recording the sink, which is then as users have it (a plain sink idles at
// 2 s, and a new stream is heard up to 2 s after it starts); then again while
// its monitor records, where the stretch played must be heard too (on a sink
// that rewinds with no exact order, see HearSong). The seeks go back, so that
// the start of each stretch is not in the one before. Not on PipeWire, whose
// graph loses cycles at a stream's start on a loaded machine (the follow of
// the monitor forgives that), so that the position after a start may run
// behind real time.
TEST_P(PulseAudioSinks, AfterAnOpenAndEachSeekNothingIsSaidTimeIsRealAndTheSongIsHeard)
{
    const std::size_t starts[] = {0, kRate, kRate / 2, kRate / 4};
    ConsoleCapture console;
    Player player(song);
    // The position moves once the sound plays, which on a plain sink is up to
    // 2 s after the start; it is placed from the server's replies of the last
    // half second, so it is checked from then on.
    const auto expectRealTimeOnceHeard = [&] {
        ASSERT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate * 6 / 10); }, 5))
            << "the position does not move: " << console.Text();
        ExpectRealTime(player);
        EXPECT_EQ(console.Text().find(kLostLine), std::string::npos) << console.Text();
    };
    for (const std::size_t from : starts) {
        SCOPED_TRACE(from == 0 ? std::string("unrecorded, the open") : "unrecorded, a seek to " + std::to_string(from));
        ASSERT_EQ(player.Play(from), MMRESULT(MMSYSERR_NOERROR));
        expectRealTimeOnceHeard();
    }
    player.Stop();

    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    for (const std::size_t from : starts) {
        SCOPED_TRACE(from == 0 ? std::string("recorded, the open") : "recorded, a seek to " + std::to_string(from));
        const std::size_t at = monitor.Samples().size();
        ASSERT_EQ(player.Play(from), MMRESULT(MMSYSERR_NOERROR));
        ASSERT_TRUE(WaitHeardFrom(monitor, at, song, from, kRate / 10)) << "nothing was heard: " << console.Text();
        expectRealTimeOnceHeard();
        ExpectSongHeard(monitor.Samples(), at, song, from, kRate);
    }
}

// A suspended sink takes nothing and plays nothing, and says so: no loss. The
// position holds while it is suspended and goes on with the sound after.
TEST_P(PulseAudioSinks, ASuspendedSinkHoldsThePositionAndIsNoLoss)
{
    ConsoleCapture console;
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate * 6 / 10); }, 5))
        << "the position does not move: " << console.Text();
    server.Pactl("suspend-sink out 1");
    // What the sink held when it was suspended is not played.
    std::this_thread::sleep_for(300ms);
    const DWORD held = player.Position();
    for (const auto& [when, position] : ReadPositions(player, 2s))
        ASSERT_NEAR(double(position), double(held), kRate / 20) << "the position moved while the sink was suspended";
    server.Pactl("suspend-sink out 0");
    ASSERT_TRUE(WaitFor([&] { return player.Position() > held + DWORD(kRate * 6 / 10); }, 5))
        << "the position does not move after the sink resumed: " << console.Text();
    ExpectRealTime(player);
    EXPECT_EQ(console.Text().find(kLostLine), std::string::npos) << console.Text();
}

TEST_P(SoundServers, ALostServerIsSaidTimeIsKeptAndASeekBringsTheSoundBack)
{
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate / 4); }, 20));
    ConsoleCapture console;
    server.Kill();
    ASSERT_TRUE(LossIsSaid(player, console));

    ExpectRealTime(player);

    // A seek while no server is there plays silently on from the seek.
    ASSERT_EQ(player.Play(kRate), MMRESULT(MMSYSERR_NOERROR));
    EXPECT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate / 10); }));
    const std::string text = console.Text();
    EXPECT_EQ(text.find(kLostLine), text.rfind(kLostLine)) << "the loss was said more than once: " << text;
    EXPECT_EQ(text.find("no sound device could be opened"), std::string::npos) << text;

    // The server back: the next seek plays the song from there.
    ASSERT_TRUE(server.Start()) << server.Error();
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    const std::size_t seekTo = kRate / 2;
    ASSERT_EQ(player.Play(seekTo), MMRESULT(MMSYSERR_NOERROR));
    EXPECT_TRUE(WaitHeard(monitor, 0, kRate / 2)) << "no sound came back after the seek";
    player.Stop();
    monitor.Stop();
    const std::vector<std::int16_t> recorded = monitor.Samples();
    const Follow back = FollowSong(recorded, 0, song, seekTo);
    ASSERT_LT(back.start, recorded.size()) << "no sound came back after the seek";
    EXPECT_GE(back.matched, std::size_t(kRate / 4)) << "the song after the seek broke off";
}

// A server that stops answering but keeps its sockets open (stuck on a
// device, deadlocked, under a debugger): said once like a lost one, with time
// kept through seeks, and no call waits on it. Once it answers again, the
// next seek brings the sound back, with the position in step with it. The
// server hangs twice: the first time a seek comes before the layer can have
// noticed, the second time only after the loss was said. On PipeWire it also
// hangs with its daemon alone stopped: pipewire-pulse goes on answering, with
// a stream that no longer takes sound. On a sink that rewinds, the sound that
// comes back is checked as its monitor allows (see HearSong).
TEST_P(HangingSoundServers, AServerThatStopsAnsweringIsSaidTimeIsKeptAndASeekAfterBringsTheSoundBack)
{
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate / 4); }, 20));
    player.TakeLongest();  // from here on, the server hangs
    for (const bool seekBeforeSaid : {true, false}) {
        SCOPED_TRACE(seekBeforeSaid ? "a seek before the hang is said" : "no seek before the hang is said");
        ConsoleCapture console;
        const SteadyClock::time_point stopped = SteadyClock::now();
        server.Pause(GetParam().hang);
        if (seekBeforeSaid) {
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(player.Play(kRate / 2), MMRESULT(MMSYSERR_NOERROR));
        }
        ASSERT_TRUE(LossIsSaid(player, console));
        std::printf("the hang was said %.2f s after it began\n",
                    std::chrono::duration<double>(SteadyClock::now() - stopped).count());
        ExpectRealTime(player);

        // Seeks while it is still silent keep real time from the seek on.
        for (std::size_t to : {std::size_t(kRate / 4), std::size_t(kRate)}) {
            ASSERT_EQ(player.Play(to), MMRESULT(MMSYSERR_NOERROR));
            ExpectRealTime(player);
            EXPECT_GE(player.Position(), DWORD(2 * kRate)) << "the position after a seek into the hang lost time";
        }
        const std::string text = console.Text();
        EXPECT_EQ(text.find(kLostLine), text.rfind(kLostLine)) << "the hang was said more than once: " << text;
        EXPECT_EQ(text.find("no sound device could be opened"), std::string::npos) << text;

        // It answers again; the next seek plays the song from there, in step.
        server.Resume();
        ASSERT_TRUE(WaitFor([&] { return server.Pactl("info").find("Server Name") != std::string::npos; }, 10))
            << "the server did not answer after it was continued";
        MonitorRecording monitor(server);
        ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
        const std::size_t seekTo = kRate / 2;
        ASSERT_EQ(player.Play(seekTo), MMRESULT(MMSYSERR_NOERROR));
        const Readings reported = ReadPositions(player, 2500ms);
        EXPECT_TRUE(WaitHeard(monitor, 0, kRate / 2)) << "no sound came back after the seek: " << console.Text();
        monitor.Stop();
        if (Exact()) {
            ExpectInStep(monitor, reported, song, seekTo);
        } else {
            // In step with what is heard cannot be shown (see HearSong).
            ExpectRealTime(player);
            ExpectSongHeard(monitor.Samples(), 0, song, seekTo, kRate / 2);
        }
    }
    player.Stop();
    const SteadyClock::duration longest = player.TakeLongest();

    // The layer waits on the server a twentieth of a second at the most; a
    // loaded machine may hold a thread up for longer now and then, but not
    // for the seconds of a wait for an answer that does not come.
    std::printf("the longest call took %.1f ms\n", std::chrono::duration<double, std::milli>(longest).count());
    EXPECT_LT(longest, 500ms) << "a call waited on the server";
}

// SDL's own PipeWire driver is not told when the server goes: it stops
// asking for sound, and the layer takes that for a loss.
TEST(SdlPipeWireDriver, AServerThatGoesSilentlyIsSaidAndTimeIsKept)
{
    SoundServer server(ServerKind::PipeWire);
    ASSERT_TRUE(server.Start()) << server.Error();
    setenv("SDL_AUDIODRIVER", "pipewire", 1);
    setenv("PIPEWIRE_RUNTIME_DIR", server.RuntimeDir().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", server.RuntimeDir().c_str(), 1);
    std::vector<std::int16_t> song = Song();
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    ConsoleCapture console;
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitHeard(monitor, 0, kRate / 4))
        << "nothing was heard through SDL's pipewire driver: " << console.Text();
    monitor.Stop();
    server.Kill();
    ASSERT_TRUE(LossIsSaid(player, console));
    ExpectRealTime(player);
}

TEST(NoSoundServer, PlaysSilentlyInRealTimeAndASeekFindsAServerStartedLater)
{
    SoundServer server(ServerKind::PulseAudio);
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    std::vector<std::int16_t> song = Song();
    ConsoleCapture console;
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    const std::string said = "waveOut: no sound device could be opened (";
    EXPECT_EQ(console.Text().find(said), 0u) << console.Text();
    ExpectRealTime(player);

    ASSERT_TRUE(server.Start()) << server.Error();
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    const std::size_t seekTo = kRate;
    ASSERT_EQ(player.Play(seekTo), MMRESULT(MMSYSERR_NOERROR));
    EXPECT_TRUE(WaitHeard(monitor, 0, kRate / 2)) << "no sound after the seek";
    player.Stop();
    monitor.Stop();
    const std::vector<std::int16_t> recorded = monitor.Samples();
    const Follow heard = FollowSong(recorded, 0, song, seekTo);
    ASSERT_LT(heard.start, recorded.size()) << "no sound after the seek";
    EXPECT_GT(heard.matched, 0u) << "the seek was heard from the song's sample "
                                 << SampleOf(song, recorded, heard.start) << ", not " << seekTo;
    EXPECT_EQ(heard.end, recorded.size()) << "the song after the seek was not heard in order";
    const std::string text = console.Text();
    EXPECT_EQ(text.find(said), text.rfind(said)) << "said more than once: " << text;
}

// The wall clock steps while the song plays (NTP, `date -s`, a resume from
// suspend), on the player's machine and so for the server there too: nothing
// is said, the position keeps to the steady clock through each step, and the
// song goes on in order. The player is this program: the test runs itself
// again in a child with libfaketime preloaded, which the server it starts
// inherits, both reading their clock's offset from one file that the child
// rewrites.
const char kSteppedClockVariable[] = "QUORVELAN_STEPPED_CLOCK_FILE";

TEST(WallClockSteps, NothingIsSaidThePositionKeepsToTheSteadyClockAndTheSongGoesOn)
{
    const char* clockFile = std::getenv(kSteppedClockVariable);
    if (!clockFile) {
        const std::filesystem::path library = soundtest::FakeTimeLibrary();
        ASSERT_TRUE(std::filesystem::exists(library)) << "no " << library << " (Debian package libfaketime)";
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvelan-clock-XXXXXX";
        const int fd = mkstemp(path.data());
        ASSERT_GE(fd, 0);
        close(fd);
        std::ofstream(path) << "+0\n";
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // Each process reads the file at every look at the clock, so that
        // both see a step at once. A preload the run has already stays.
        const char* preload = std::getenv("LD_PRELOAD");
        const std::string preloads = (preload && *preload ? std::string(preload) + ":" : "") + library.string();
        int status = -1;
        const std::string output =
            soundtest::RunShell("env LD_PRELOAD=" + Quote(preloads) + " FAKETIME_TIMESTAMP_FILE=" + Quote(path) +
                                    " FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 " + kSteppedClockVariable +
                                    "=" + Quote(path) + " " + Quote(self) + " --gtest_filter='WallClockSteps.*' 2>&1",
                                &status);
        std::filesystem::remove(path);
        std::printf("%s", output.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run on a stepping clock failed";
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "the run on a stepping clock ran no test";
        return;
    }

    SoundServer server(ServerKind::PulseAudio);
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(server.WallClockFaked()) << "the server did not inherit libfaketime";
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    std::vector<std::int16_t> song = Song();
    MonitorRecording monitor(server);
    ASSERT_TRUE(monitor.Started()) << "parec (Debian package pulseaudio-utils) recorded nothing";
    ConsoleCapture console;
    Player player(song);
    ASSERT_EQ(player.Play(0), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_TRUE(WaitFor([&] { return player.Position() > DWORD(kRate * 6 / 10); }, 5))
        << "the position does not move: " << console.Text();
    // How far the wall clock is ahead of the steady one.
    const auto wallLead = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch() -
                                             SteadyClock::now().time_since_epoch())
            .count();
    };
    const struct {
        const char* offset;
        double step;
    } steps[] = {{"+5", 5.0}, {"-5", -10.0}};  // 5 s ahead, then 10 s back
    for (const auto& [offset, step] : steps) {
        SCOPED_TRACE(std::string("the wall clock stepped to ") + offset + " s");
        const double before = wallLead();
        // Halfway between the two readings of the position.
        std::thread stepper([&, offset = offset] {
            std::this_thread::sleep_for(1s);
            std::ofstream(clockFile) << offset << "\n";
        });
        ExpectRealTime(player);
        stepper.join();
        ASSERT_NEAR(wallLead() - before, step, 0.1) << "the wall clock did not step";
    }
    EXPECT_EQ(console.Text().find(kLostLine), std::string::npos) << console.Text();
    player.Stop();
    monitor.Stop();
    const std::vector<std::int16_t> recorded = monitor.Samples();
    const Follow heard = FollowSong(recorded, 0, song, 0);
    ASSERT_LT(heard.start, recorded.size()) << "nothing was heard";
    std::printf("heard %zu samples of the song in order, %zu skips, %zu silences, %zu repeats\n", heard.matched,
                heard.skips, heard.silences, heard.repeats);
    EXPECT_EQ(heard.end, recorded.size()) << "the song broke off after " << heard.matched
                                          << " samples, at the song's sample " << SampleOf(song, recorded, heard.end);
    EXPECT_GE(heard.matched, std::size_t(4 * kRate)) << "the song did not go on through the steps";
}

constexpr Setup kPulseAudio = {"PulseAudio", ServerKind::PulseAudio, NullSink::NoRewinds, Hang::Everything};
constexpr Setup kPulseAudioPlainSink = {"PulseAudioPlainSink", ServerKind::PulseAudio, NullSink::Plain,
                                        Hang::Everything};
// Far enough ahead that no reply is stamped within its round trip, and a
// little behind, as a server kept by NTP may be.
constexpr Setup kPulseAudioClockAhead = {"PulseAudioClock3sAhead", ServerKind::PulseAudio, NullSink::NoRewinds,
                                         Hang::Everything, 3s};
constexpr Setup kPulseAudioClockBehind = {"PulseAudioClock50msBehind", ServerKind::PulseAudio, NullSink::NoRewinds,
                                          Hang::Everything, -50ms};
constexpr Setup kPipeWire = {"PipeWire", ServerKind::PipeWire, NullSink::NoRewinds, Hang::Everything};
constexpr Setup kPipeWireDaemonAlone = {"PipeWireDaemonAlone", ServerKind::PipeWire, NullSink::NoRewinds,
                                        Hang::DaemonAlone};

INSTANTIATE_TEST_SUITE_P(, SoundServers, testing::Values(kPulseAudio, kPulseAudioPlainSink, kPipeWire), Name);
INSTANTIATE_TEST_SUITE_P(, ExactSoundServers,
                         testing::Values(kPulseAudio, kPipeWire, kPulseAudioClockAhead, kPulseAudioClockBehind), Name);
INSTANTIATE_TEST_SUITE_P(, PulseAudioSinks,
                         testing::Values(kPulseAudio, kPulseAudioPlainSink, kPulseAudioClockAhead,
                                         kPulseAudioClockBehind),
                         Name);
INSTANTIATE_TEST_SUITE_P(, HangingSoundServers,
                         testing::Values(kPulseAudio, kPulseAudioPlainSink, kPipeWire, kPipeWireDaemonAlone), Name);
