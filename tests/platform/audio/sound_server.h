#pragma once
// A private sound server for a test: PulseAudio, or PipeWire with WirePlumber
// and pipewire-pulse, each with one null sink "out", reached through its own
// socket in a folder of its own. Everything it starts ends with it (and with
// the test process, should that die first).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace soundtest {

enum class ServerKind { PulseAudio, PipeWire };

// PulseAudio's null sink. NoRewinds: at 44100 Hz stereo with rewinds off, so
// that it runs at a short fixed latency and its monitor records exactly what
// was played. Plain: as `pactl load-module module-null-sink sink_name=out`
// makes it, and as PulseAudio's own "Dummy Output" is: it rewinds, and idles
// at a latency of 2 s. PipeWire's null sink is the same either way.
enum class NullSink { NoRewinds, Plain };

// What Pause() stops: every process of the server, or the daemon alone
// (PipeWire's `pipewire`, with WirePlumber and pipewire-pulse answering; on
// PulseAudio the daemon is the whole server).
enum class Hang { Everything, DaemonAlone };

class SoundServer {
public:
    // `wallClockOffset`, PulseAudio only: the server's wall clock runs that
    // far ahead of the real one (behind where negative), as the clock of a
    // server on another machine does; its monotonic clock, and the clocks of
    // everything else (the test, pactl, parec), are left alone. It comes from
    // libfaketime (Debian package libfaketime) preloaded into the server;
    // Start() fails when that did not take.
    explicit SoundServer(ServerKind kind, NullSink sink = NullSink::NoRewinds,
                         std::chrono::milliseconds wallClockOffset = std::chrono::milliseconds{0});
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server (again) and waits until its sink takes streams;
    // whether it did, and otherwise why not in Error().
    bool Start();
    // Ends every process of the server at once, as a crash would.
    void Kill();
    // Stops the server's processes (SIGSTOP), as a hung server: their
    // sockets stay open and they answer nothing; Resume() continues them.
    void Pause(Hang hang = Hang::Everything);
    void Resume();
    const std::string& Error() const { return error_; }
    // Whether libfaketime is loaded in the server's daemon: for the offset,
    // or inherited from a test that runs on it itself.
    bool WallClockFaked() const;
    // The address clients give as PULSE_SERVER.
    std::string Address() const;
    // The folder of its sockets, as XDG_RUNTIME_DIR and PIPEWIRE_RUNTIME_DIR.
    std::string RuntimeDir() const { return (root_ / "run").string(); }
    // Runs pactl on this server; its output.
    std::string Pactl(const std::string& arguments) const;

    const ServerKind kind;
    const NullSink sink;
    const std::chrono::milliseconds wallClockOffset;

private:
    // Runs a server process, with these variables added to its environment.
    pid_t Spawn(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& environment = {});
    bool WaitFor(const std::string& what, double seconds, bool (SoundServer::*ready)() const);
    bool SinkReady() const;
    std::string LogTail() const;

    std::filesystem::path root_;
    std::vector<pid_t> pids_;
    pid_t daemon_ = -1;  // the first process started, which the others need
    std::vector<std::string> logs_;
    std::string error_;
};

// libfaketime for this machine's architecture.
std::filesystem::path FakeTimeLibrary();

// A word quoted for the shell.
std::string Quote(const std::string& word);
// Runs a shell command; what it wrote to its standard output, and its wait
// status in `status` (-1 when it could not be run).
std::string RunShell(const std::string& command, int* status = nullptr);

// What the server's monitor of "out" plays, as it arrives: the left channel
// of a stereo recording, with the arrival time of each piece. It asks for a
// short latency, which the sink then keeps, except on a plain sink: that is
// left at the latency it has when nothing records it, and the recording comes
// in pieces of 2 s, of what the sink mixed (up to 2 s before it plays it).
class MonitorRecording {
public:
    explicit MonitorRecording(const SoundServer& server);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Whether it records: parec ran and its first samples came.
    bool Started() const { return pid_ > 0 && !stopped_; }
    // Ends the recording; the samples stay.
    void Stop();
    std::vector<std::int16_t> Samples() const;
    // When each piece arrived, and the samples recorded with it.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> Arrivals() const;

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex lock_;
    std::vector<std::int16_t> samples_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> arrivals_;
};

}  // namespace soundtest
