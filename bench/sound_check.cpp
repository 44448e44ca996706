// Helper of bench/sound_perf.sh: measures what a sound server's monitor heard
// against the song the player plays.
//
//   sound_check song FILE
//       writes the song as the player plays it (16-bit mono PCM, 44100 Hz).
//   sound_check check SONG
//       checks the matching on a recording made up from the song: a gap, a
//       skip, a repeat and a stretch of silence in place of the song.
//   sound_check stamp FILE LOG
//       copies standard input to FILE and writes to LOG, per read, the wall
//       clock (CLOCK_REALTIME, seconds) and the bytes read so far.
//   sound_check stalls LOG
//       until stopped (SIGTERM or SIGINT), wakes a thread on each core every
//       millisecond, at the lowest real-time priority where it may, and
//       writes to LOG every wake-up that came more than 2 ms late: the wall
//       clock (seconds), how late (ms) and the core. Such a thread is late
//       only when its core is taken by the kernel, another real-time thread
//       or, in a virtual machine, its host.
//   sound_check match SONG RECORDING [--also RECORDING] [--stereo] [--list] [--rate HZ]
//                     [--from SECONDS] [--stamps LOG --captions LOG [--also-stamps LOG]]
//                     [--monitor-lead MS]
//       finds the song in the recording sample by sample and lists every break:
//       a gap (silence, then the song resumes where it stopped: an underrun),
//       a skip (the song goes on further ahead) or a repeat (further back).
//       --also names a second recording of the same monitor: only the breaks
//       found in both (within 5 ms of the song) are counted, as one found in
//       a single recording is that recorder's own. --stereo takes the left
//       channel of interleaved stereo; --from leaves out the breaks of the
//       first seconds of the recording; --list lists every break, not only
//       the first ones; --rate is the recording's samples per wall-clock second.
//       With the wall clock of the recording (a stamp LOG) and captions
//       ("TIME CAPTION" lines, TIME in wall-clock seconds), it gives the
//       caption's time less the time of the song heard when it was set;
//       with the second recording's wall clock too, how far the two
//       recordings disagree on the song heard at each caption.
//       --monitor-lead is how far the server says its sink hands samples to
//       its monitor ahead of playing them; the song heard is the monitor's
//       less that.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "music/music_player.h"
#include "music/song.h"

namespace {

constexpr double kRate = 44100.0;
constexpr std::size_t kWindow = 32;  // samples that locate a place in the song

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "sound_check: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::int16_t> ReadPcm(const std::string& path, bool leftOfStereo)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot open " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t step = leftOfStereo ? 4 : 2;
    std::vector<std::int16_t> out(bytes.size() / step);
    for (std::size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], bytes.data() + i * step, 2);
    return out;
}

int WriteSong(const std::string& path)
{
    SampleBuffer song = RenderSong();
    std::vector<std::int16_t> pcm(song.size);
    ConvertToPcm(song.data, song.size, pcm.data());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    if (!out)
        Fail("cannot write " + path);
    return 0;
}

double WallClock()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int Stamp(const std::string& path, const std::string& logPath)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FILE* log = std::fopen(logPath.c_str(), "w");
    if (fd < 0 || !log)
        Fail("cannot write " + path + " or " + logPath);
    std::vector<char> buffer(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = read(0, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const double now = WallClock();
        total += std::uint64_t(n);
        std::fprintf(log, "%.6f %" PRIu64 "\n", now, total);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(fd, buffer.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                Fail("cannot write " + path);
            done += w;
        }
    }
    std::fclose(log);
    close(fd);
    return 0;
}

// One thread a core: the wake-ups that came late, until `g_stop`.
volatile sig_atomic_t g_stop = 0;

struct Late {
    double wall, ms;
    int core;
};

void WatchCore(int core, bool realTime, std::vector<Late>* late)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    if (realTime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!g_stop) {
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double ms = double(now.tv_sec - next.tv_sec) * 1e3 + double(now.tv_nsec - next.tv_nsec) / 1e6;
        if (ms > 2.0) {
            late->push_back({WallClock(), ms, core});
            next = now;  // a stall counts once, not once for every millisecond it held
        }
    }
}

int Stalls(const std::string& logPath)
{
    FILE* log = std::fopen(logPath.c_str(), "w");
    if (!log)
        Fail("cannot write " + logPath);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // May this process use real-time priority? Try it on this thread first.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    const int cores = int(std::thread::hardware_concurrency());
    std::vector<std::vector<Late>> late(std::size_t(std::max(cores, 1)));
    std::vector<std::thread> threads;
    for (int c = 0; c < cores; ++c)
        threads.emplace_back(WatchCore, c, realTime, &late[std::size_t(c)]);
    int signal = 0;
    sigwait(&stop, &signal);
    g_stop = 1;
    for (std::thread& t : threads)
        t.join();
    std::fprintf(log, "# %d cores, %s priority\n", cores, realTime ? "real-time (SCHED_FIFO)" : "normal");
    for (const std::vector<Late>& core : late)
        for (const Late& l : core)
            std::fprintf(log, "%.6f %.3f %d\n", l.wall, l.ms, l.core);
    std::fclose(log);
    return 0;
}

std::uint64_t WindowHash(const std::int16_t* s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < kWindow; ++i)
        h = (h ^ std::uint16_t(s[i])) * 1099511628211ull;
    return h;
}

// A window that can tell one place of the song from another: enough
// different values, whatever their size, so that the song's quiet start is
// found too; silence and flat stretches are not.
bool Distinctive(const std::int16_t* s)
{
    std::int16_t seen[kWindow];
    int distinct = 0;
    for (std::size_t i = 0; i < kWindow; ++i)
        if (std::find(seen, seen + distinct, s[i]) == seen + distinct)
            seen[distinct++] = s[i];
    return distinct >= 8;
}

// Every distinctive window of the song by its hash.
struct SongIndex {
    explicit SongIndex(const std::vector<std::int16_t>& song) : song(song)
    {
        for (std::size_t p = 0; p + kWindow <= song.size(); ++p)
            if (Distinctive(&song[p]))
                entries.push_back({WindowHash(&song[p]), std::uint32_t(p)});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.hash < b.hash || (a.hash == b.hash && a.pos < b.pos);
        });
    }

    // The song places whose window equals w, the one nearest to `near` (an
    // unwrapped song position) as an unwrapped position; -1 when none.
    std::int64_t Find(const std::int16_t* w, std::int64_t near) const
    {
        if (!Distinctive(w))
            return -1;
        const std::uint64_t h = WindowHash(w);
        auto it = std::lower_bound(entries.begin(), entries.end(), h,
                                   [](const Entry& e, std::uint64_t v) { return e.hash < v; });
        const std::int64_t length = std::int64_t(song.size());
        std::int64_t best = -1;
        for (; it != entries.end() && it->hash == h; ++it) {
            if (std::memcmp(&song[it->pos], w, kWindow * 2) != 0)
                continue;
            // The same place in the loop nearest to `near`.
            std::int64_t q = it->pos;
            const std::int64_t lap = std::max<std::int64_t>(0, near) / length;
            std::int64_t candidate = q + lap * length;
            for (std::int64_t c : {candidate - length, candidate, candidate + length})
                if (c >= 0 && (best < 0 || std::llabs(c - near) < std::llabs(best - near)))
                    best = c;
        }
        return best;
    }

    struct Entry {
        std::uint64_t hash;
        std::uint32_t pos;
    };
    const std::vector<std::int16_t>& song;
    std::vector<Entry> entries;
};

struct Segment {
    std::int64_t rec;   // first recorded sample
    std::int64_t song;  // its unwrapped song position
    std::int64_t length;
};

struct Break {
    std::int64_t rec;       // recorded sample where the song stopped
    std::int64_t song;      // the unwrapped song position there
    std::int64_t inserted;  // recorded samples until it went on
    std::int64_t jump;      // song samples left out (> 0) or heard again (< 0)
    bool silent;            // the inserted samples are all zero
};

struct Match {
    std::vector<Segment> segments;
    std::vector<Break> breaks;
    std::int64_t unmatched = 0;  // recorded samples between segments that are not zero
};

Match FindSong(const std::vector<std::int16_t>& song, const std::vector<std::int16_t>& rec)
{
    const SongIndex index(song);
    const std::int64_t length = std::int64_t(song.size());
    const std::int64_t n = std::int64_t(rec.size());
    Match m;
    std::int64_t i = 0;
    std::int64_t p = 0;
    bool started = false;
    // The song from its first sample, where the recording starts with it: its
    // quiet start may hold no window that tells one place from another.
    {
        std::int64_t fs = 0, fr = 0;
        while (fs < length && song[fs] == 0)
            ++fs;
        while (fr < n && rec[fr] == 0)
            ++fr;
        const std::int64_t k = 64;
        if (fr >= fs && fs + k <= length && fr + k <= n && std::equal(&rec[fr], &rec[fr] + k, &song[fs])) {
            i = fr - fs;
            started = true;
        }
    }
    for (;;) {
        if (started) {
            std::int64_t j = i;
            while (j < n && rec[j] == song[p % length]) {
                ++j;
                ++p;
            }
            m.segments.push_back({i, p - (j - i), j - i});
            i = j;
            if (i >= n)
                break;
        }
        // Find where the song goes on (or first starts) from recorded sample i.
        std::int64_t j = i;
        std::int64_t q = -1;
        for (; j + std::int64_t(kWindow) <= n; ++j) {
            q = index.Find(&rec[j], p);
            if (q >= 0)
                break;
        }
        if (q < 0)
            break;
        // Extend back over samples that match as well.
        while (j > i && q > 0 && rec[j - 1] == song[(q - 1) % length]) {
            --j;
            --q;
        }
        if (started) {
            bool silent = true;
            for (std::int64_t k = i; k < j; ++k) {
                if (rec[k] != 0) {
                    silent = false;
                    ++m.unmatched;
                }
            }
            m.breaks.push_back({i, p, j - i, q - p, silent});
        }
        started = true;
        i = j;
        p = q;
    }
    return m;
}

std::string Ms(std::int64_t samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", double(samples) * 1000.0 / kRate);
    return text;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

struct StampLine {
    double wall;
    double samples;
};

std::vector<StampLine> ReadStamps(const std::string& path, int bytesPerFrame)
{
    std::ifstream in(path);
    if (!in)
        Fail("cannot open " + path);
    std::vector<StampLine> out;
    double wall = 0, bytes = 0;
    while (in >> wall >> bytes)
        out.push_back({wall, bytes / bytesPerFrame});
    return out;
}

// The wall-clock time of recorded sample 0, as seen by the reads around `wall`:
// a read ends no earlier than its last sample came, so the earliest
// (read time less the samples read so far / rate) is the closest estimate.
double RecordingStart(const std::vector<StampLine>& stamps, double wall, double around, double rate)
{
    double best = INFINITY;
    for (const StampLine& s : stamps)
        if (std::fabs(s.wall - wall) <= around)
            best = std::min(best, s.wall - s.samples / rate);
    return best;
}

// One recording with the wall clock of its reads.
struct Timed {
    const Match* match;
    std::vector<StampLine> stamps;
};

// The unwrapped song position of recorded sample k; -1 where it is no song.
std::int64_t SongAt(const Match& m, std::int64_t k)
{
    auto it = std::upper_bound(m.segments.begin(), m.segments.end(), k,
                               [](std::int64_t v, const Segment& s) { return v < s.rec; });
    if (it == m.segments.begin())
        return -1;
    --it;
    return k < it->rec + it->length ? it->song + (k - it->rec) : -1;
}

// The song heard at a wall-clock time, in seconds; NAN where the recording
// holds no song then. A read that comes after that time ends with a sample
// heard no later than the read: its song position less the time from then to
// the read is a lower bound of what was heard then (lower still when the read
// came late or the song stalled in between), and the largest bound is the
// estimate. The song position, not the count of samples read, keeps samples
// that a recorder lost out of it; the short window keeps out the pace of a
// sound clock that runs off the wall clock.
double HeardAt(const Timed& t, double wall)
{
    double best = NAN;
    for (const StampLine& s : t.stamps) {
        if (s.wall < wall || s.wall > wall + 0.5)
            continue;
        const std::int64_t song = SongAt(*t.match, std::llround(s.samples) - 1);
        if (song < 0)
            continue;
        const double estimate = double(song) / kRate - (s.wall - wall);
        if (std::isnan(best) || estimate > best)
            best = estimate;
    }
    return best;
}

void DescribeRecorder(const char* name, const std::vector<StampLine>& stamps, double rate)
{
    // How late each read came after the earliest one: the recorder's spread.
    const double start = RecordingStart(stamps, 0, INFINITY, rate);
    std::vector<double> late;
    for (const StampLine& s : stamps)
        late.push_back((s.wall - s.samples / rate - start) * 1000.0);
    std::sort(late.begin(), late.end());
    std::printf("%s: %zu reads; a read came after its last sample by a median of %.2f ms, 90%% within "
                "%.2f ms (reference: the earliest read)\n",
                name, late.size(), Median(late), late[late.size() * 9 / 10]);
    // The start of the recording as seen from each 10 s: where it moves, the
    // recorder lost or gained samples against the wall clock.
    double lo = INFINITY, hi = -INFINITY;
    for (double w = stamps.front().wall + 5; w < stamps.back().wall - 5; w += 10) {
        const double s = RecordingStart(stamps, w, 5, rate);
        if (std::isfinite(s)) {
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    }
    if (std::isfinite(lo))
        std::printf("%s: its clock against the wall clock, seen from each 10 s: moves within %.2f ms\n", name,
                    (hi - lo) * 1000.0);
    const double seconds = stamps.back().wall - stamps.front().wall;
    if (seconds > 0)
        std::printf("%s: %.1f samples a wall-clock second (the first read to the last)\n", name,
                    (stamps.back().samples - stamps.front().samples) / seconds);
}

void Offsets(const Timed& first, const Timed* second, const std::string& captionsPath, double rate,
             double monitorLeadMs)
{
    DescribeRecorder("first recorder", first.stamps, rate);
    if (second)
        DescribeRecorder("second recorder", second->stamps, rate);
    std::ifstream in(captionsPath);
    if (!in)
        Fail("cannot open " + captionsPath);
    struct Row {
        double wall, offsetMs;
    };
    std::vector<Row> rows;
    std::vector<double> between;  // first recorder less second, ms
    int outside = 0;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t t = line.find("time: ");
        if (t == std::string::npos)
            continue;
        const double wall = std::atof(line.c_str());
        const double caption = std::atof(line.c_str() + t + 6);
        const double heard = HeardAt(first, wall);
        if (std::isnan(heard)) {
            ++outside;
            continue;
        }
        rows.push_back({wall, (caption - heard) * 1000.0 + monitorLeadMs});
        if (second) {
            const double other = HeardAt(*second, wall);
            if (!std::isnan(other))
                between.push_back((heard - other) * 1000.0);
        }
    }
    if (!between.empty()) {
        std::sort(between.begin(), between.end());
        std::printf("recorders: the song heard at a caption, first recorder less second: median %+.2f ms, "
                    "from %+.2f to %+.2f ms\n",
                    Median(between), between.front(), between.back());
    }
    if (rows.empty()) {
        std::printf("offset: no caption fell inside the song as recorded (%d outside)\n", outside);
        return;
    }
    std::vector<double> all, early, late;
    for (const Row& r : rows) {
        all.push_back(r.offsetMs);
        if (r.wall - rows.front().wall < 30)
            early.push_back(r.offsetMs);
        if (rows.back().wall - r.wall < 30)
            late.push_back(r.offsetMs);
    }
    std::vector<double> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    std::printf("offset: the song heard is the monitor's less %.2f ms, which the server says its sink hands "
                "the monitor ahead of playing\n",
                monitorLeadMs);
    std::printf("offset: %zu captions over %.1f s (%d outside the recorded song); caption - heard: median %+.2f ms, "
                "10%%..90%% %+.2f..%+.2f ms\n",
                rows.size(), rows.back().wall - rows.front().wall, outside, Median(all), sorted[sorted.size() / 10],
                sorted[sorted.size() * 9 / 10]);
    std::printf("offset: median of the first 30 s %+.2f ms, of the last 30 s %+.2f ms: drift %+.2f ms\n", Median(early),
                Median(late), Median(late) - Median(early));
}

int MatchMain(int argc, char** argv)
{
    std::string songPath = argv[2], recPath = argv[3], stamps, captions, alsoPath, alsoStamps;
    bool stereo = false, listAll = false;
    double from = 0, rate = kRate, monitorLeadMs = 0;
    for (int a = 4; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--stereo") {
            stereo = true;
        } else if (arg == "--also" && a + 1 < argc) {
            alsoPath = argv[++a];
        } else if (arg == "--also-stamps" && a + 1 < argc) {
            alsoStamps = argv[++a];
        } else if (arg == "--list") {
            listAll = true;
        } else if (arg == "--from" && a + 1 < argc) {
            from = std::atof(argv[++a]);
        } else if (arg == "--rate" && a + 1 < argc) {
            rate = std::atof(argv[++a]);
        } else if (arg == "--stamps" && a + 1 < argc) {
            stamps = argv[++a];
        } else if (arg == "--captions" && a + 1 < argc) {
            captions = argv[++a];
        } else if (arg == "--monitor-lead" && a + 1 < argc) {
            monitorLeadMs = std::atof(argv[++a]);
        } else {
            Fail("unknown argument " + arg);
        }
    }
    const std::vector<std::int16_t> song = ReadPcm(songPath, false);
    const std::vector<std::int16_t> rec = ReadPcm(recPath, stereo);
    if (song.size() < kWindow)
        Fail("the song in " + songPath + " is too short");
    const Match m = FindSong(song, rec);
    // A second recording of the same monitor tells a break of what was played
    // (in both) from one of a recorder's own (in one only).
    Match also;
    if (!alsoPath.empty())
        also = FindSong(song, ReadPcm(alsoPath, stereo));
    const std::int64_t near = std::int64_t(0.005 * kRate);
    auto inOther = [&](const Break& b, const Match& other) {
        for (const Break& o : other.breaks)
            if (std::llabs(o.song - b.song) <= near)
                return true;
        return false;
    };
    int ownFirst = 0, ownSecond = 0;
    if (!alsoPath.empty()) {
        for (const Break& b : also.breaks)
            ownSecond += !inOther(b, m);
    }
    std::printf("recording: %.2f s\n", double(rec.size()) / kRate);
    if (m.segments.empty()) {
        std::printf("song: not found in the recording (the recording is not bit-exact)\n");
        return 1;
    }
    std::int64_t heard = 0;
    for (const Segment& s : m.segments)
        heard += s.length;
    const Segment& first = m.segments.front();
    const Segment& last = m.segments.back();
    std::printf("song: from song sample %" PRId64 " at %.3f s of the recording to %.3f s; %.2f s heard bit-exact\n",
                first.song, double(first.rec) / kRate, double(last.rec + last.length) / kRate, double(heard) / kRate);
    int gaps = 0, skips = 0, inPlace = 0, repeats = 0, listed = 0;
    std::vector<double> gapMs;
    const std::int64_t fromSample = std::int64_t(from * kRate);
    for (const Break& b : m.breaks) {
        if (b.rec < fromSample)
            continue;
        if (!alsoPath.empty() && !inOther(b, also)) {
            ++ownFirst;
            continue;
        }
        const char* kind = b.jump == 0 ? "gap" : b.jump > 0 ? "skip" : "repeat";
        if (b.jump == 0) {
            ++gaps;
            gapMs.push_back(double(b.inserted) * 1000.0 / kRate);
        } else {
            ++(b.jump > 0 ? skips : repeats);
            inPlace += b.silent && b.jump == b.inserted;
        }
        // The first breaks, or all when asked.
        if (!listAll && ++listed > 12) {
            if (listed == 13)
                std::printf("  ... (--list shows every break)\n");
            continue;
        }
        std::printf("  %-6s at %9.4f s of the recording (song %9.4f s): %s inserted%s, song jumps %s\n", kind,
                    double(b.rec) / kRate, double(b.song) / kRate, Ms(b.inserted).c_str(),
                    b.inserted == 0 ? ""
                    : b.silent      ? " (silent)"
                                    : " (not silent)",
                    Ms(b.jump).c_str());
    }
    std::sort(gapMs.begin(), gapMs.end());
    double gapTotal = 0;
    for (double g : gapMs)
        gapTotal += g;
    const std::int64_t tail = std::int64_t(rec.size()) - (last.rec + last.length);
    std::printf("breaks from %.1f s of the recording on: %d gaps", from, gaps);
    if (!gapMs.empty())
        std::printf(" (length median %.2f ms, longest %.2f ms, %.1f ms in all)", Median(gapMs), gapMs.back(), gapTotal);
    std::printf(", %d skips (%d of them silence in place of the song: its time kept), %d repeats; %" PRId64
                " samples neither song nor silence; %s after the last song sample\n",
                skips, inPlace, repeats, m.unmatched, Ms(tail).c_str());
    if (!alsoPath.empty())
        std::printf("recorders: the breaks above are in both recordings; %d more in the first only and %d in the "
                    "second only (the recorders' own, left out)\n",
                    ownFirst, ownSecond);
    if (!stamps.empty() && !captions.empty()) {
        const int frame = stereo ? 4 : 2;
        const Timed first{&m, ReadStamps(stamps, frame)};
        if (first.stamps.empty())
            Fail("no reads in " + stamps);
        Timed second{&also, {}};
        if (!alsoStamps.empty())
            second.stamps = ReadStamps(alsoStamps, frame);
        Offsets(first, second.stamps.empty() ? nullptr : &second, captions, rate, monitorLeadMs);
    }
    return 0;
}

// The matching, on a recording made up from the song with one break of each
// kind at known places.
int CheckMain(const std::string& songPath)
{
    const std::vector<std::int16_t> song = ReadPcm(songPath, false);
    if (song.size() < 600000)
        Fail("the song in " + songPath + " is too short");
    std::vector<std::int16_t> rec(44100, 0);
    auto add = [&](std::size_t from, std::size_t to) { rec.insert(rec.end(), &song[from], &song[to]); };
    auto silence = [&](std::size_t n) { rec.insert(rec.end(), n, 0); };
    add(0, 100000);
    silence(300);  // gap: resumes at 100000
    add(100000, 200000);
    add(250000, 300000);  // skip of 50000
    add(280000, 400000);  // repeat of 20000
    silence(128);         // silence in place of 128 samples
    add(400128, 500000);
    silence(5000);
    const Match m = FindSong(song, rec);
    struct Want {
        std::int64_t song, inserted, jump;
    };
    const Want want[] = {{100000, 300, 0}, {200000, 0, 50000}, {300000, 0, -20000}, {400000, 128, 128}};
    bool ok = m.breaks.size() == std::size(want) && !m.segments.empty() && m.segments.front().song == 0 &&
              m.segments.front().rec == 44100 && m.unmatched == 0;
    for (std::size_t i = 0; ok && i < std::size(want); ++i)
        ok = m.breaks[i].song == want[i].song && m.breaks[i].inserted == want[i].inserted &&
             m.breaks[i].jump == want[i].jump;
    std::printf("matching, on a recording made up from the song with a gap, a skip, a repeat and silence in place: "
                "%s\n",
                ok ? "found as made" : "NOT found as made");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "song" && argc == 3)
        return WriteSong(argv[2]);
    if (mode == "check" && argc == 3)
        return CheckMain(argv[2]);
    if (mode == "stamp" && argc == 4)
        return Stamp(argv[2], argv[3]);
    if (mode == "stalls" && argc == 3)
        return Stalls(argv[2]);
    if (mode == "match" && argc >= 4)
        return MatchMain(argc, argv);
    std::fprintf(stderr, "usage: sound_check song FILE | check SONG | stamp FILE LOG | stalls LOG | match SONG "
                         "RECORDING [--also RECORDING] [--stereo] [--list] [--rate HZ] [--from SECONDS] [--stamps LOG "
                         "--captions LOG [--also-stamps LOG]] [--monitor-lead MS]\n");
    return 2;
}
