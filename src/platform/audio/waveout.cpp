#include "platform/audio/waveout.h"
#include "platform/audio/server_clock.h"
#include "platform/system/console.h"

#include <SDL.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// The wave output. Three ways to sound, tried in this order when the handle is
// opened and nothing is playing yet:
//   - a sound server through libpulse (PulseAudio, or PipeWire through
//     pipewire-pulse): one stream per open, fed from the server's own thread;
//     the position is the server's playback time, latency included;
//   - an SDL device (ALSA where no server runs, or the driver SDL_AUDIODRIVER
//     names), opened once and kept;
//   - a clock: silence, with the position counting real time.
// A device that fails while playing, or stops taking sound for a second,
// hands over to the clock at the position it had reached; the next open tries
// the device again. The server counts as taking sound while its read index
// moves (or its sink is suspended), not by what is heard: a sink may hold a
// long queue before the stream's first sound. No call waits on a server that
// does not answer for longer than kAnswerWaitUsec: a connection or stream
// still waiting for its answer goes on in the background, and one that never
// gets it shows as no sound taken. A server that stopped answering is not
// tried again until it answers, and a loss in that silence is not said again.
// Every time the route decides on is on the steady clock: a step of the wall
// clock, which stamps the server's replies, moves nothing.
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t Usec(Clock::time_point t)
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// Server buffer: 250 ms, refilled in steps of 50 ms. The position comes from
// the server, so the depth costs no accuracy; it rides out a feeding thread
// that a loaded machine keeps from running for a while, and a server that
// catches up on lost time by taking several steps at once. The stream does
// not ask the server to adjust its latency: with that flag a server keeps
// only part of the buffer for the stream (pipewire-pulse: 175 of the 250 ms)
// and asks the sink to hold the rest, which PipeWire's graph does not.
constexpr std::uint32_t kTargetFrames = 11025;
constexpr std::uint32_t kRefillFrames = 2205;
constexpr int kSdlChunkSamples = 512;  // SDL device buffer: about 11.6 ms at 44100 Hz
// The longest an open waits for the server's answer.
constexpr pa_usec_t kAnswerWaitUsec = 50 * PA_USEC_PER_MSEC;
// The server is asked for its timing this often while a stream plays.
constexpr pa_usec_t kTimingStepUsec = 5 * PA_USEC_PER_MSEC;
constexpr auto kSdlRetry = std::chrono::seconds(2);
constexpr char kNoSoundTaken[] = "no sound was taken for a second";

enum class Route { None, Pulse, Sdl, Clock };

struct WaveOut {
    std::mutex lock;  // guards everything below; taken inside the device locks
    Route route = Route::None;
    bool open = false;
    int channels = 1;
    int rate = 44100;
    WAVEHDR* header = nullptr;  // the header being handed over, or null
    DWORD readByte = 0;         // next byte of the header to hand over
    DWORD loopsLeft = 0;
    bool playing = false;      // a header was written since the open or reset
    std::uint64_t total = 0;   // samples the written header lasts, loops included
    std::uint64_t handed = 0;  // samples handed to the device since the write
    // SDL: the last hand-over, for the position within it.
    Clock::time_point lastCallback;
    DWORD lastChunk = 0;
    // Clock: position `clockBase` at `clockStart`, counting on while playing.
    std::uint64_t clockBase = 0;
    Clock::time_point clockStart;
    // Hand-over (and the SDL device's stall watch): the last position seen and
    // when it last moved.
    std::uint64_t seen = 0;
    Clock::time_point seenMoved;
    // A loss reported by the device's own thread, taken up by the next call.
    bool lost = false;
    std::string lostReason;
    Clock::time_point lostAt;
    bool saidNoDevice = false;
    // The server stopped answering (said as a loss): until it answers again,
    // an open plays on the clock rather than wait for it.
    bool serverSilent = false;
    // A loss was said and no sound has been taken since: another loss in
    // that silence is the same one.
    bool lossSaid = false;
};

WaveOut g_out;

// libpulse: one threaded main loop for the process, a context per connection.
pa_threaded_mainloop* g_mainloop = nullptr;
pa_context* g_context = nullptr;
pa_stream* g_stream = nullptr;
// The open was given g_stream, or the promise of one: a failure from here on
// is a loss.
bool g_streamInUse = false;
// The open's stream is started when the context is ready.
bool g_streamWanted = false;
// An open is waiting for the server's answer.
bool g_opening = false;

// What the server's timing replies say of the open's stream (main loop locked).
platform::ServerClock g_serverClock;
pa_operation* g_timingQuery = nullptr;
std::uint64_t g_timingAsked = 0;  // when it was sent, on the steady clock
pa_time_event* g_timingTimer = nullptr;

// SDL: the device kept while it works.
SDL_AudioDeviceID g_sdlDevice = 0;
SDL_AudioSpec g_sdlSpec = {};
bool g_sdlStarted = false;

}  // namespace

// The one handle there is; its address is all a caller sees.
struct HWAVEOUT__ {
    int unused;
};

namespace {

HWAVEOUT__ g_handle;

bool Loops(const WAVEHDR* h)
{
    return (h->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
}

// The playing header is done with: marked done and let go. Under g_out.lock.
void FinishHeader()
{
    WAVEHDR* h = g_out.header;
    if (h)
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    g_out.header = nullptr;
}

// Copies up to len bytes of the playing header into out; the bytes copied.
// Marks the header done when its last byte is handed over. Under g_out.lock.
std::size_t TakeSound(std::uint8_t* out, std::size_t len)
{
    WaveOut& w = g_out;
    const DWORD frameBytes = DWORD(2 * w.channels);
    std::size_t offset = 0;
    if (!w.open || !w.header)
        return 0;
    WAVEHDR* h = w.header;
    const DWORD length = h->dwBufferLength - h->dwBufferLength % frameBytes;
    while (offset < len && length > 0) {
        const DWORD n = DWORD(std::min<std::size_t>(len - offset, length - w.readByte));
        std::memcpy(out + offset, h->lpData + w.readByte, n);
        offset += n;
        w.readByte += n;
        if (w.readByte >= length) {
            w.readByte = 0;
            if (!Loops(h) || w.loopsLeft <= 1) {
                FinishHeader();
                break;
            }
            --w.loopsLeft;
        }
    }
    if (length == 0)
        FinishHeader();
    w.handed += offset / frameBytes;
    return offset;
}

// Takes the device as lost from now on (any thread, under g_out.lock).
void MarkLost(const std::string& reason)
{
    if (g_out.lost)
        return;
    g_out.lost = true;
    g_out.lostReason = reason;
    g_out.lostAt = Clock::now();
}

std::string PulseError()
{
    return std::string("sound server: ") + pa_strerror(g_context ? pa_context_errno(g_context) : PA_ERR_UNKNOWN);
}

// ---- libpulse -------------------------------------------------------------

void PulseFeed(pa_stream* s)
{
    std::size_t room = pa_stream_writable_size(s);
    if (room == size_t(-1))
        return;
    while (room > 0) {
        void* data = nullptr;
        std::size_t n = room;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n == 0)
            return;
        std::size_t got;
        {
            std::lock_guard<std::mutex> guard(g_out.lock);
            got = TakeSound(static_cast<std::uint8_t*>(data), n);
        }
        if (got == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        pa_stream_write(s, data, got, nullptr, 0, PA_SEEK_RELATIVE);
        room -= std::min(room, got);
        if (got < n)
            return;
    }
}

void OnPulseWrite(pa_stream* s, std::size_t, void*)
{
    // A stream that only asks whether a silent server answers plays nothing.
    if (g_streamInUse)
        PulseFeed(s);
}

void OnPulseStreamState(pa_stream* s, void*)
{
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED && s == g_stream && g_streamInUse) {
        std::lock_guard<std::mutex> guard(g_out.lock);
        MarkLost(PulseError());
    } else if (state == PA_STREAM_READY && s == g_stream) {
        // A server that makes a stream answers again.
        std::lock_guard<std::mutex> guard(g_out.lock);
        g_out.serverSilent = false;
    }
    pa_threaded_mainloop_signal(g_mainloop, 0);
}

bool PulseStartStream(std::string& why, bool corked = false);

void OnPulseContextState(pa_context* c, void*)
{
    const pa_context_state_t state = pa_context_get_state(c);
    if (c == g_context && state == PA_CONTEXT_READY) {
        // A connection answered after the open gave up on it: the server is
        // back. One answered within an open's wait may be a front that answers
        // for a server still silent behind it (pipewire-pulse for a stopped
        // PipeWire): there the stream decides.
        if (!g_opening) {
            std::lock_guard<std::mutex> guard(g_out.lock);
            g_out.serverSilent = false;
        }
        std::string why;
        if (g_streamWanted && !PulseStartStream(why)) {
            std::lock_guard<std::mutex> guard(g_out.lock);
            MarkLost(why);
        }
        g_streamWanted = false;
    } else if (c == g_context && !PA_CONTEXT_IS_GOOD(state) && g_streamInUse) {
        std::lock_guard<std::mutex> guard(g_out.lock);
        MarkLost(PulseError());
    }
    pa_threaded_mainloop_signal(g_mainloop, 0);
}

void OnPulseTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* flag)
{
    *static_cast<bool*>(flag) = true;
    pa_threaded_mainloop_signal(g_mainloop, 0);
}

// Waits (main loop locked, with a context) until done() holds or `until`
// has come on libpulse's monotonic clock; whether done() held.
template <class Done>
bool PulseWait(pa_usec_t until, Done done)
{
    bool late = false;
    pa_time_event* timer = pa_context_rttime_new(g_context, until, OnPulseTimeout, &late);
    bool ok;
    while (!(ok = done()) && !late)
        pa_threaded_mainloop_wait(g_mainloop);
    pa_threaded_mainloop_get_api(g_mainloop)->time_free(timer);
    return ok;
}

void PulseStopTiming()
{
    if (g_timingTimer) {
        pa_threaded_mainloop_get_api(g_mainloop)->time_free(g_timingTimer);
        g_timingTimer = nullptr;
    }
    if (g_timingQuery) {
        pa_operation_cancel(g_timingQuery);
        pa_operation_unref(g_timingQuery);
        g_timingQuery = nullptr;
    }
}

void PulseDropStream()
{
    g_streamInUse = false;
    g_streamWanted = false;
    PulseStopTiming();
    if (!g_stream)
        return;
    pa_stream_set_write_callback(g_stream, nullptr, nullptr);
    pa_stream_set_state_callback(g_stream, nullptr, nullptr);
    if (pa_stream_get_state(g_stream) == PA_STREAM_READY || pa_stream_get_state(g_stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(g_stream);
    pa_stream_unref(g_stream);
    g_stream = nullptr;
}

void PulseDropContext()
{
    PulseDropStream();
    if (!g_context)
        return;
    pa_context_set_state_callback(g_context, nullptr, nullptr);
    pa_context_disconnect(g_context);
    pa_context_unref(g_context);
    g_context = nullptr;
}

// What the server said to a connection, or to a stream.
enum class Answer {
    Yes,
    No,    // no server, or it refused
    None,  // nothing yet
};

// The context's answer (main loop locked). A context is made where there is
// none or the last one failed, and only a context made now is waited on, until
// `until`: one that is still waiting for its answer is kept, so that the
// answer can come later.
Answer PulseConnect(std::string& why, pa_usec_t until)
{
    if (g_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(g_context)))
        PulseDropContext();
    if (!g_context) {
        g_context = pa_context_new(pa_threaded_mainloop_get_api(g_mainloop), "Quorvelan");
        if (!g_context) {
            why = "sound server: no context";
            return Answer::No;
        }
        pa_context_set_state_callback(g_context, OnPulseContextState, nullptr);
        if (pa_context_connect(g_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            why = PulseError();
            PulseDropContext();
            return Answer::No;
        }
        PulseWait(until, [] {
            const pa_context_state_t s = pa_context_get_state(g_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
    }
    const pa_context_state_t state = pa_context_get_state(g_context);
    if (state == PA_CONTEXT_READY)
        return Answer::Yes;
    if (PA_CONTEXT_IS_GOOD(state)) {
        why = "sound server: no answer";
        return Answer::None;
    }
    why = PulseError();
    // A server that let the connection time out is there, but silent.
    const bool silent = pa_context_errno(g_context) == PA_ERR_TIMEOUT;
    PulseDropContext();
    return silent ? Answer::None : Answer::No;
}

void OnPulseTiming(pa_stream* s, int ok, void*)
{
    if (g_timingQuery) {
        pa_operation_unref(g_timingQuery);
        g_timingQuery = nullptr;
    }
    if (!ok || s != g_stream)
        return;
    // The stamp is on this machine's wall clock whether or not libpulse
    // calls the clocks synchronized: a server's own stamp is used only where
    // it falls between the request and the reply.
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    if (!t || t->read_index_corrupt)
        return;
    platform::ServerTiming reply;
    timeval wall;
    reply.wallCame = pa_timeval_load(pa_gettimeofday(&wall));
    reply.came = Usec(Clock::now());
    reply.asked = g_timingAsked;
    reply.stamp = pa_timeval_load(&t->timestamp);
    reply.taken = std::uint64_t(std::max<std::int64_t>(0, t->read_index)) / pa_frame_size(pa_stream_get_sample_spec(s));
    reply.sinkUsec = t->sink_usec;
    reply.playing = t->playing != 0;
    reply.suspended = pa_stream_is_suspended(s) == 1;
    g_serverClock.Reply(reply);
}

void OnPulseTimingStep(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void*)
{
    if (g_stream && !g_timingQuery && pa_stream_get_state(g_stream) == PA_STREAM_READY) {
        g_timingAsked = Usec(Clock::now());
        g_timingQuery = pa_stream_update_timing_info(g_stream, OnPulseTiming, nullptr);
    }
    pa_context_rttime_restart(g_context, e, pa_rtclock_now() + kTimingStepUsec);
}

void PulseStartTiming()
{
    PulseStopTiming();
    g_timingTimer = pa_context_rttime_new(g_context, pa_rtclock_now() + kTimingStepUsec, OnPulseTimingStep, nullptr);
}

// Starts a stream on the ready context, with no stream there (main loop
// locked); it is fed once the server asks for sound and the open has it.
bool PulseStartStream(std::string& why, bool corked)
{
    const pa_sample_spec spec = {PA_SAMPLE_S16LE, std::uint32_t(g_out.rate), std::uint8_t(g_out.channels)};
    g_stream = pa_stream_new(g_context, "Music", &spec, nullptr);
    if (!g_stream) {
        why = PulseError();
        return false;
    }
    const std::uint32_t frameBytes = 2u * std::uint32_t(g_out.channels);
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = kTargetFrames * frameBytes;
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = kRefillFrames * frameBytes;
    attr.fragsize = std::uint32_t(-1);
    pa_stream_set_state_callback(g_stream, OnPulseStreamState, nullptr);
    pa_stream_set_write_callback(g_stream, OnPulseWrite, nullptr);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                         (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_playback(g_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        why = PulseError();
        PulseDropStream();
        return false;
    }
    PulseStartTiming();
    return true;
}

// What an open on the server came to.
enum class ServerOpen {
    Playing,  // a stream is the open's, though it may still be on its way
    Absent,   // no server, or it refused: another way to sound may do
    Silent,   // a server known to have stopped answering still has not
};

// A new stream for the open, waiting kAnswerWaitUsec at the most. A server
// that has not answered by then starts the stream when it does, unless it is
// known to have stopped answering (`silent`): such a server counts as back
// once it makes a stream, and until then the open plays on the clock.
ServerOpen PulseOpen(std::string& why, bool silent)
{
    if (!g_mainloop) {
        g_mainloop = pa_threaded_mainloop_new();
        if (!g_mainloop || pa_threaded_mainloop_start(g_mainloop) < 0) {
            why = "sound server: no main loop";
            return ServerOpen::Absent;
        }
    }
    const std::uint64_t now = Usec(Clock::now());
    const pa_usec_t until = pa_rtclock_now() + kAnswerWaitUsec;
    pa_threaded_mainloop_lock(g_mainloop);
    PulseDropStream();
    g_serverClock.Start(now, g_out.rate);
    g_opening = true;
    ServerOpen result = ServerOpen::Absent;
    switch (PulseConnect(why, until)) {
    case Answer::No: break;
    case Answer::None:
        if (silent) {
            result = ServerOpen::Silent;
        } else {
            g_streamWanted = true;
            g_streamInUse = true;
            result = ServerOpen::Playing;
        }
        break;
    case Answer::Yes: {
        // On a silent server the stream starts corked: it plays only if the
        // server makes it within the wait.
        if (!PulseStartStream(why, silent))
            break;
        PulseWait(until, [] {
            const pa_stream_state_t s = pa_stream_get_state(g_stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        const pa_stream_state_t state = pa_stream_get_state(g_stream);
        if (!PA_STREAM_IS_GOOD(state)) {
            why = PulseError();
            PulseDropStream();
            break;
        }
        if (silent && state != PA_STREAM_READY) {
            // Kept, unfed, to hear when the server makes it.
            result = ServerOpen::Silent;
            break;
        }
        if (pa_operation* uncork = silent ? pa_stream_cork(g_stream, 0, nullptr, nullptr) : nullptr)
            pa_operation_unref(uncork);
        g_streamInUse = true;
        result = ServerOpen::Playing;
        break;
    }
    }
    g_opening = false;
    pa_threaded_mainloop_unlock(g_mainloop);
    return result;
}

// Whether the open's stream is there or on its way.
bool PulseStreamStarted()
{
    if (!g_mainloop)
        return false;
    pa_threaded_mainloop_lock(g_mainloop);
    const bool started = g_stream || g_streamWanted;
    pa_threaded_mainloop_unlock(g_mainloop);
    return started;
}

// What the server says of the open's stream.
struct ServerWord {
    std::uint64_t heard = 0;  // samples heard since the stream started; 0 before the server's first word
    std::uint64_t taken = 0;  // samples the server took
    std::optional<platform::ServerClock::Stall> stall;
};

ServerWord PulseHeard(Clock::time_point when)
{
    ServerWord word;
    const std::uint64_t now = Usec(when);
    pa_threaded_mainloop_lock(g_mainloop);
    // Nothing is heard before the server's replies place the stream: its own
    // interpolated time runs on from the start, with no word yet of what the
    // sink plays before it.
    if (g_stream)
        word.heard = g_serverClock.Heard(now).value_or(0);
    word.taken = g_serverClock.Taken();
    if (g_streamInUse) {
        std::lock_guard<std::mutex> guard(g_out.lock);
        const bool soundToGive = g_out.handed < g_out.total || word.taken < g_out.handed;
        word.stall = g_serverClock.Stalled(now, soundToGive);
    }
    pa_threaded_mainloop_unlock(g_mainloop);
    return word;
}

// ---- SDL ------------------------------------------------------------------

void OnSdlFill(void*, Uint8* stream, int len)
{
    std::lock_guard<std::mutex> guard(g_out.lock);
    const std::size_t got = TakeSound(stream, std::size_t(len));
    if (got < std::size_t(len))
        std::memset(stream + got, 0, std::size_t(len) - got);
    g_out.lastChunk = DWORD(got / std::size_t(2 * g_out.channels));
    g_out.lastCallback = Clock::now();
}

void SdlClose(bool wait)
{
    if (g_sdlDevice && wait)
        SDL_CloseAudioDevice(g_sdlDevice);
    // A device that stopped calling back may never finish closing: it is left as it is.
    g_sdlDevice = 0;
}

bool SdlOpen(std::string& why)
{
    if (g_sdlDevice)
        return true;
    if (!g_sdlStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        g_sdlStarted = true;
    }
    SDL_AudioSpec want = {};
    want.freq = g_out.rate;
    want.format = AUDIO_S16LSB;
    want.channels = Uint8(g_out.channels);
    want.samples = kSdlChunkSamples;
    want.callback = OnSdlFill;
    g_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &g_sdlSpec, 0);
    if (!g_sdlDevice) {
        why = SDL_GetError();
        // Started again at the next try, so that SDL looks for its drivers anew.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_sdlStarted = false;
        return false;
    }
    SDL_PauseAudioDevice(g_sdlDevice, 0);
    return true;
}

// ---- choice of route ------------------------------------------------------

// The server is tried first unless SDL_AUDIODRIVER names another SDL driver.
bool ServerFirst()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pulse") == 0;
}

// Opens a way to sound for the format in g_out (no lock held).
Route OpenRoute()
{
    std::string why;
    if (ServerFirst()) {
        bool silent;
        {
            std::lock_guard<std::mutex> guard(g_out.lock);
            silent = g_out.serverSilent;
        }
        switch (PulseOpen(why, silent)) {
        case ServerOpen::Playing: return Route::Pulse;
        // Said when it stopped answering. SDL would find the same server, and
        // wait on it.
        case ServerOpen::Silent: return Route::Clock;
        case ServerOpen::Absent: break;
        }
        why += "; ";
    }
    // SDL looks through its drivers, which can take a tenth of a second: after
    // a failure it is tried again only now and then, so that seeking on
    // every frame stays smooth while nothing plays.
    static Clock::time_point sdlFailed;
    static bool sdlTried = false;
    if (!sdlTried || Clock::now() - sdlFailed > kSdlRetry) {
        std::string sdlWhy;
        if (SdlOpen(sdlWhy))
            return Route::Sdl;
        why += sdlWhy;
        sdlTried = true;
        sdlFailed = Clock::now();
    }
    std::lock_guard<std::mutex> guard(g_out.lock);
    // Said once; after a loss, which was said already, nothing more.
    if (!g_out.saidNoDevice && g_out.lostReason.empty())
        ConsolePrintf("waveOut: no sound device could be opened (%s); playing silently\n", why.c_str());
    g_out.saidNoDevice = true;
    return Route::Clock;
}

// Releases the device of a route that was lost (no lock held).
void LeaveRoute(Route route, bool stalled)
{
    if (route == Route::Pulse && g_mainloop) {
        pa_threaded_mainloop_lock(g_mainloop);
        PulseDropContext();
        pa_threaded_mainloop_unlock(g_mainloop);
    } else if (route == Route::Sdl) {
        SdlClose(!stalled);
    }
}

// Samples heard since the write, as the device reports them (under g_out.lock
// for SDL and the clock; the server is asked without it).
std::uint64_t ClockPosition(Clock::time_point now)
{
    const WaveOut& w = g_out;
    const double seconds = std::chrono::duration<double>(now - w.clockStart).count();
    return std::min(w.total, w.clockBase + std::uint64_t(std::max(0.0, seconds) * w.rate));
}

std::uint64_t SdlPosition(Clock::time_point now)
{
    const WaveOut& w = g_out;
    const std::uint64_t before = w.handed - w.lastChunk;
    const double seconds = std::chrono::duration<double>(now - w.lastCallback).count();
    const double inChunk = std::clamp(seconds * w.rate, 0.0, double(w.lastChunk));
    return before + std::uint64_t(inChunk);
}

// Hands over to the clock at the position reached when the device was lost
// (under g_out.lock).
void StartClock(std::uint64_t at, Clock::time_point when)
{
    g_out.route = Route::Clock;
    g_out.clockBase = std::min(at, g_out.total);
    g_out.clockStart = when;
    g_out.header = nullptr;
}

// The position now, taking up a loss or a stall (no lock held).
std::uint64_t Heard()
{
    const Route route = g_out.route;
    const Clock::time_point now = Clock::now();
    const ServerWord server = route == Route::Pulse ? PulseHeard(now) : ServerWord{};
    bool stalled = false;
    Route leaving = Route::None;
    std::uint64_t position = 0;
    {
        std::lock_guard<std::mutex> guard(g_out.lock);
        WaveOut& w = g_out;
        if (!w.playing)
            return 0;
        if (w.route == Route::Sdl && !w.lost && SDL_GetAudioDeviceStatus(g_sdlDevice) == SDL_AUDIO_STOPPED)
            MarkLost("the sound device was removed");
        switch (w.route) {
        case Route::Pulse: position = std::min(server.heard, w.handed); break;
        case Route::Sdl: position = SdlPosition(now); break;
        case Route::Clock: position = ClockPosition(now); break;
        case Route::None: break;
        }
        if (w.route == Route::Pulse || w.route == Route::Sdl) {
            if (position != w.seen) {
                w.seen = position;
                w.seenMoved = now;
            }
            if (server.taken > 0 || (w.route == Route::Sdl && w.handed > 0))
                w.lossSaid = false;
            if (!w.lost && w.route == Route::Pulse && server.stall) {
                // Time goes on from what was heard when the server last took sound.
                stalled = true;
                MarkLost(kNoSoundTaken);
                w.seen = std::min(server.stall->heard, w.handed);
                w.seenMoved = w.lostAt = Clock::time_point(std::chrono::microseconds(server.stall->since));
            } else if (!w.lost && w.route == Route::Sdl && position < w.total &&
                       now - w.seenMoved > std::chrono::microseconds(platform::kSoundStallUsec)) {
                stalled = true;
                MarkLost(kNoSoundTaken);
                w.lostAt = w.seenMoved;
            }
            if (w.lost) {
                // The last position seen, counted on from when it was seen or
                // from the loss, whichever is later.
                const auto from = std::max(w.seenMoved, std::min(w.lostAt, now));
                const double gap = std::chrono::duration<double>(from - w.seenMoved).count();
                const std::uint64_t at = std::min(w.handed, w.seen + std::uint64_t(gap * w.rate));
                if (!w.lossSaid)
                    ConsolePrintf("waveOut: the sound device was lost (%s); playing silently\n", w.lostReason.c_str());
                w.lossSaid = true;
                if (stalled && w.route == Route::Pulse)
                    w.serverSilent = true;
                leaving = w.route;
                StartClock(at, from);
                position = ClockPosition(now);
            }
        }
        if (w.route == Route::Clock && position >= w.total)
            FinishHeader();
    }
    if (leaving != Route::None)
        LeaveRoute(leaving, stalled);
    return position;
}

bool IsOurs(HWAVEOUT h)
{
    return h == &g_handle && g_out.route != Route::None;
}

// Runs f with the device's own lock held where it has one (SDL), then g_out.lock.
template <class F>
void Locked(F f)
{
    const bool sdl = g_out.route == Route::Sdl && g_sdlDevice;
    if (sdl)
        SDL_LockAudioDevice(g_sdlDevice);
    {
        std::lock_guard<std::mutex> guard(g_out.lock);
        f();
    }
    if (sdl)
        SDL_UnlockAudioDevice(g_sdlDevice);
}

// Forgets what was playing (under g_out.lock).
void ClearPlay()
{
    WaveOut& w = g_out;
    FinishHeader();
    w.readByte = 0;
    w.playing = false;
    w.handed = 0;
    w.total = 0;
    w.lastChunk = 0;
    w.seen = 0;
}

// The server's stream stops at once: its buffered sound is dropped with it.
void PulseStop()
{
    if (g_out.route != Route::Pulse || !g_mainloop)
        return;
    pa_threaded_mainloop_lock(g_mainloop);
    PulseDropStream();
    pa_threaded_mainloop_unlock(g_mainloop);
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT, const WAVEFORMATEX* format, std::uintptr_t callback,
                     std::uintptr_t instance, DWORD flags)
{
    if (!handle || !format)
        return MMSYSERR_INVALPARAM;
    if (callback || instance || flags != CALLBACK_NULL)
        return MMSYSERR_INVALPARAM;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 ||
        (format->nChannels != 1 && format->nChannels != 2) || format->nSamplesPerSec == 0) {
        return WAVERR_BADFORMAT;
    }
    // The device keeps the format of its first open.
    if (g_out.route != Route::None &&
        (int(format->nSamplesPerSec) != g_out.rate || format->nChannels != g_out.channels)) {
        return WAVERR_BADFORMAT;
    }
    if (g_out.open)
        return MMSYSERR_ALLOCATED;
    g_out.rate = int(format->nSamplesPerSec);
    g_out.channels = format->nChannels;
    bool tryAgain = g_out.route == Route::None || g_out.route == Route::Clock;
    {
        std::lock_guard<std::mutex> guard(g_out.lock);
        if (g_out.lost) {
            // A loss not yet taken up: leave the device now.
            g_out.lost = false;
            tryAgain = true;
        }
    }
    Route route = g_out.route;
    if (tryAgain) {
        if (route == Route::Pulse || route == Route::Sdl)
            LeaveRoute(route, false);
        route = OpenRoute();
    } else if (route == Route::Pulse) {
        // A new stream for every open; a server that went away is looked for again.
        std::string why;
        if (PulseOpen(why, false) != ServerOpen::Playing) {
            LeaveRoute(route, false);
            route = OpenRoute();
        }
    }
    {
        std::lock_guard<std::mutex> guard(g_out.lock);
        g_out.route = route;
        g_out.open = true;
        g_out.lost = false;
        ClearPlay();
    }
    *handle = &g_handle;
    return MMSYSERR_NOERROR;
}

namespace {
// The checks every header call starts with: our handle and a header.
MMRESULT CheckHeaderCall(HWAVEOUT h, const WAVEHDR* header)
{
    if (!IsOurs(h))
        return MMSYSERR_INVALHANDLE;
    if (!header)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* header, UINT)
{
    if (const MMRESULT check = CheckHeaderCall(h, header); check != MMSYSERR_NOERROR)
        return check;
    Locked([&] { header->dwFlags |= WHDR_PREPARED; });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* header, UINT)
{
    if (const MMRESULT check = CheckHeaderCall(h, header); check != MMSYSERR_NOERROR)
        return check;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (!g_out.open)
        return MMSYSERR_INVALHANDLE;
    // A stream stopped by a reset, or one that played already, is started
    // anew, so that it counts from 0.
    if (g_out.route == Route::Pulse && (!PulseStreamStarted() || g_out.playing)) {
        std::string why;
        if (PulseOpen(why, false) != ServerOpen::Playing) {
            std::lock_guard<std::mutex> guard(g_out.lock);
            MarkLost(why);
        }
    }
    Locked([&] {
        WaveOut& w = g_out;
        ClearPlay();
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        w.header = header;
        w.loopsLeft = header->dwLoops ? header->dwLoops : 1;
        const std::uint64_t frames = header->dwBufferLength / DWORD(2 * w.channels);
        w.total = frames * (Loops(header) ? std::uint64_t(w.loopsLeft) : 1u);
        w.playing = true;
        const Clock::time_point now = Clock::now();
        w.lastCallback = now;
        w.seenMoved = now;
        w.clockBase = 0;
        w.clockStart = now;
    });
    if (g_out.route == Route::Pulse && g_mainloop) {
        pa_threaded_mainloop_lock(g_mainloop);
        if (g_stream)
            PulseFeed(g_stream);
        pa_threaded_mainloop_unlock(g_mainloop);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT h)
{
    if (!IsOurs(h))
        return MMSYSERR_INVALHANDLE;
    PulseStop();
    Locked([] { ClearPlay(); });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT h)
{
    if (!IsOurs(h))
        return MMSYSERR_INVALHANDLE;
    PulseStop();
    Locked([] {
        ClearPlay();
        g_out.open = false;
    });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT h, MMTIME* time, UINT timeSize)
{
    if (!IsOurs(h))
        return MMSYSERR_INVALHANDLE;
    if (!time || timeSize < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    const DWORD position = g_out.open ? DWORD(Heard()) : 0;
    switch (time->wType) {
    case TIME_BYTES: time->u.cb = position * DWORD(2 * g_out.channels); break;
    case TIME_MS: time->u.ms = DWORD(double(position) * 1000.0 / g_out.rate); break;
    default:
        time->wType = TIME_SAMPLES;
        time->u.sample = position;
        break;
    }
    return MMSYSERR_NOERROR;
}
