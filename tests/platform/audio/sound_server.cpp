/*
 * Runs a private sound server for the tests, either PulseAudio or PipeWire with WirePlumber and
 * pipewire-pulse, each under a fresh temporary folder that holds its own runtime, config, state
 * and home folders. The constructor writes the server's configuration, Start spawns the processes
 * and polls pactl until the default sink "out" is reported, and Kill, Pause and Resume signal the
 * spawned processes, of which the first is the daemon that Pause can stop alone. MonitorRecording
 * runs parec on that sink's monitor, and a reader thread collects the left channel with
 * steady-clock arrival times under a mutex. A PulseAudio daemon can be given a shifted wall clock
 * by preloading libfaketime.
 */
#include "sound_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace soundtest {

namespace {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder; an empty path on failure
// is what the constructor and Start check for. An empty TMPDIR counts as unset and falls back to
// /tmp.
std::filesystem::path MakeRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvelan-sound-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return {};
    return std::filesystem::path(buffer.data());
}

// Parent folders are made first, so nested config paths need no separate setup; a failed write is
// not reported.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Whether a server listens on the Unix socket.
bool Answers(const std::string& path)
{
    // A successful connect means something accepts on the socket, not merely that the socket file
    // exists.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

// Whether libfaketime is loaded in the process.
bool FakesTime(pid_t pid)
{
    // Scans the process's memory map for a mapped path containing /libfaketime.so; a maps file
    // that cannot be read, as for a process that is gone, gives false.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libfaketime.so") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

// Wraps the word in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen): it's becomes 'it'\''s'.
std::string Quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads the command's whole stdout until end of file; status receives pclose's wait status, or -1
// with empty output when popen fails.
std::string RunShell(const std::string& command, int* status)
{
    std::string out;
    int ended = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ended = pclose(pipe);
    }
    if (status)
        *status = ended;
    return out;
}

// In the multiarch folder that this process's libc came from
// (/usr/lib/x86_64-linux-gnu on amd64).
std::filesystem::path FakeTimeLibrary()
{
    // RTLD_NOLOAD only returns the libc already loaded, and its link map gives that libc's path:
    // /usr/lib/x86_64-linux-gnu/libc.so.6 gives the folder name x86_64-linux-gnu. When the lookup
    // fails the name is empty and the path falls back to /usr/lib/faketime/libfaketime.so.1, which
    // Start checks for.
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    link_map* map = nullptr;
    std::string triplet;
    if (libc && dlinfo(libc, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        triplet = std::filesystem::path(map->l_name).parent_path().filename().string();
    if (libc)
        dlclose(libc);
    return std::filesystem::path("/usr/lib") / triplet / "faketime/libfaketime.so.1";
}

// A failure to make the folder leaves error_ set and nothing created, and Start fails the same
// way.
SoundServer::SoundServer(ServerKind k, NullSink s, std::chrono::milliseconds offset)
    : kind(k), sink(s), wallClockOffset(offset), root_(MakeRoot())
{
    if (root_.empty()) {
        error_ = "no folder for the server";
        return;
    }
    for (const char* dir : {"run", "config", "state", "home"})
        std::filesystem::create_directories(root_ / dir);
    // Keeps the runtime folder, where the sockets live, accessible to its owner only.
    chmod((root_ / "run").c_str(), 0700);
    if (kind == ServerKind::PulseAudio) {
        // The NoRewinds sink is fixed at 44100 Hz stereo without rewinds; a plain sink keeps the
        // module's defaults. The native socket allows anonymous access, so clients need no cookie.
        const std::string options = sink == NullSink::NoRewinds ? " rate=44100 channels=2 norewinds=1" : "";
        WriteFile(root_ / "pulseaudio.pa",
                  "load-module module-native-protocol-unix socket=" + (root_ / "native").string() +
                      " auth-anonymous=1\n"
                      "load-module module-null-sink sink_name=out" +
                      options +
                      "\n"
                      "set-default-sink out\n");
    } else {
        // The graph at the song's rate, so that nothing is resampled; a null
        // sink; WirePlumber without the session bus it cannot have here.
        WriteFile(root_ / "config/pipewire/pipewire.conf.d/50-test.conf",
                  "context.properties = {\n"
                  "    default.clock.rate = 44100\n"
                  "    default.clock.allowed-rates = [ 44100 ]\n"
                  "}\n"
                  "context.objects = [\n"
                  "    { factory = adapter\n"
                  "      args = {\n"
                  "          factory.name = support.null-audio-sink\n"
                  "          node.name = out\n"
                  "          media.class = Audio/Sink\n"
                  "          audio.position = [ FL FR ]\n"
                  "          monitor.channel-volumes = true\n"
                  "      }\n"
                  "    }\n"
                  "]\n");
        // WirePlumber is told not to use the Flatpak portal or the ALSA, V4L2, libcamera and,
        // below, Bluetooth monitors, so the null sink is the only device.
        WriteFile(root_ / "config/wireplumber/main.lua.d/55-test.lua",
                  "default_access.properties[\"enable-flatpak-portal\"] = false\n"
                  "alsa_monitor.enabled = false\n"
                  "v4l2_monitor.enabled = false\n"
                  "libcamera_monitor.enabled = false\n");
        WriteFile(root_ / "config/wireplumber/bluetooth.lua.d/80-test.lua", "bluez_monitor.enabled = false\n");
    }
}

SoundServer::~SoundServer()
{
    // The processes are killed before the folder they use is removed; removal errors are ignored.
    Kill();
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string SoundServer::Address() const
{
    // PulseAudio listens where the script's native-protocol line puts it; pipewire-pulse uses its
    // place under XDG_RUNTIME_DIR, which Spawn sets to run.
    return "unix:" + (kind == ServerKind::PulseAudio ? root_ / "native" : root_ / "run/pulse/native").string();
}

pid_t SoundServer::Spawn(const std::vector<std::string>& argv, const std::string& log,
                         const std::vector<std::pair<std::string, std::string>>& environment)
{
    // The log is recorded before forking, so LogTail shows it even when the program cannot be run.
    const std::string logPath = (root_ / log).string();
    logs_.push_back(logPath);
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child gets its own process group, and stdin comes from /dev/null while stdout and
        // stderr append to the log.
        setpgid(0, 0);
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Every per-user location points into the private folder and the session bus, PULSE_SERVER
        // and DISPLAY are removed, so the server cannot reach the user's own session.
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("PIPEWIRE_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("PULSE_SERVER");
        unsetenv("DISPLAY");
        // The caller's variables are set last, so they override any of the above.
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Goes to the log, since stderr is already redirected; 127 is the shell's code for a
        // command that cannot run.
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    }
    if (pid > 0) {
        // The first process spawned since the last Kill is the daemon (pulseaudio or pipewire). A
        // failed fork returns -1 and records no pid.
        if (pids_.empty())
            daemon_ = pid;
        pids_.push_back(pid);
    }
    return pid;
}

std::string SoundServer::Pactl(const std::string& arguments) const
{
    // stderr is merged into the output, so error text is searched as well; arguments are passed to
    // the shell unquoted.
    return RunShell("pactl -s " + Quote(Address()) + " " + arguments + " 2>&1");
}

bool SoundServer::SinkReady() const
{
    return Pactl("info").find("Default Sink: out\n") != std::string::npos;
}

std::string SoundServer::LogTail() const
{
    std::string tail;
    for (const std::string& log : logs_) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        // Keeps the last 600 characters of each log, marked with a leading "...".
        if (s.size() > 600)
            s = "..." + s.substr(s.size() - 600);
        tail += "\n--- " + std::filesystem::path(log).filename().string() + ":\n" + s;
    }
    return tail;
}

// Polls every 50 ms. A server that has exited is reaped without blocking and removed from pids_,
// so Kill does not wait on it again; erasing inside the loop works only because the function
// returns at once.
bool SoundServer::WaitFor(const std::string& what, double seconds, bool (SoundServer::*ready)() const)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!(this->*ready)()) {
        for (pid_t pid : pids_) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(pids_, pid);
                error_ = what + ": a server process ended" + LogTail();
                return false;
            }
        }
        if (std::chrono::steady_clock::now() > end) {
            error_ = what + ": not ready after " + std::to_string(int(seconds)) + " s" + LogTail();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool SoundServer::Start()
{
    // A restart begins from no processes. logs_ is emptied, but the files themselves keep earlier
    // output because Spawn opens them for appending.
    Kill();
    error_.clear();
    if (root_.empty()) {
        error_ = "no folder for the server";
        return false;
    }
    logs_.clear();
    const bool offClock = wallClockOffset != std::chrono::milliseconds{0};
    if (kind == ServerKind::PulseAudio) {
        std::vector<std::pair<std::string, std::string>> environment;
        if (offClock) {
            const std::filesystem::path library = FakeTimeLibrary();
            if (!std::filesystem::exists(library)) {
                error_ = "no " + library.string() + " (Debian package libfaketime)";
                return false;
            }
            char offset[32];
            // The offset is given in seconds with a sign: 1500 ms gives "+1.500" and -250 ms gives
            // "-0.250". Leaving the monotonic clock unfaked shifts only the wall clock.
            std::snprintf(offset, sizeof offset, "%+.3f", double(wallClockOffset.count()) / 1000.0);
            environment = {
                {"LD_PRELOAD", library.string()}, {"FAKETIME", offset}, {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
        }
        // -n skips the default script and -F loads ours; without daemonizing, the spawned pid is
        // the server itself, and the exit options keep it running while idle.
        const pid_t pid = Spawn({"pulseaudio", "-n", "-F", (root_ / "pulseaudio.pa").string(), "--daemonize=no",
                                 "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no", "--log-target=stderr"},
                                "pulseaudio.log", environment);
        if (pid <= 0) {
            error_ = "cannot start pulseaudio";
            return false;
        }
        if (!WaitFor("pulseaudio (from the Debian package pulseaudio; pactl from pulseaudio-utils)", 20,
                     &SoundServer::SinkReady))
            return false;
        // A preload that did not take gives a server on the real clock, which
        // would pass for one that is off.
        if (offClock && !WallClockFaked()) {
            error_ = "libfaketime is not loaded in pulseaudio: its wall clock is the real one" + LogTail();
            return false;
        }
        return true;
    }
    if (offClock) {
        error_ = "a wall clock of its own is for PulseAudio only";
        return false;
    }
    // Sockets of an earlier run that was killed: one left behind would look
    // like a server that is ready.
    std::error_code ignored;
    std::filesystem::remove(root_ / "run/pulse/native", ignored);
    std::filesystem::remove(root_ / "run/pulse/pid", ignored);
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "run", ignored)) {
        if (entry.path().filename().string().starts_with("pipewire-0"))
            std::filesystem::remove(entry.path(), ignored);
    }
    // pipewire's socket must answer before wireplumber and pipewire-pulse start, because both
    // connect to it; it is polled every 20 ms for up to 20 s.
    if (Spawn({"pipewire"}, "pipewire.log") <= 0) {
        error_ = "cannot start pipewire";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Answers((root_ / "run/pipewire-0").string())) {
        if (std::chrono::steady_clock::now() > end) {
            error_ = "pipewire (from the Debian package pipewire-bin): no socket after 20 s" + LogTail();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (Spawn({"wireplumber"}, "wireplumber.log") <= 0 || Spawn({"pipewire-pulse"}, "pipewire-pulse.log") <= 0) {
        error_ = "cannot start wireplumber or pipewire-pulse";
        return false;
    }
    return WaitFor("pipewire with wireplumber and pipewire-pulse (Debian packages pipewire-bin, wireplumber, "
                   "pipewire-pulse)",
                   20, &SoundServer::SinkReady);
}

bool SoundServer::WallClockFaked() const
{
    // daemon_ is -1 before Start and after Kill, which gives false.
    return daemon_ > 0 && FakesTime(daemon_);
}

void SoundServer::Kill()
{
    // Every process is sent SIGKILL before any is waited for, so they end together and all are
    // reaped; SIGKILL also ends processes stopped by Pause.
    for (pid_t pid : pids_)
        kill(pid, SIGKILL);
    for (pid_t pid : pids_)
        waitpid(pid, nullptr, 0);
    pids_.clear();
    daemon_ = -1;
}

void SoundServer::Pause(Hang hang)
{
    // Hang::Everything stops every process; otherwise only the daemon stops, so with PipeWire
    // pipewire-pulse keeps answering. The processes stay stopped until Resume.
    for (pid_t pid : pids_) {
        if (hang == Hang::Everything || pid == daemon_)
            kill(pid, SIGSTOP);
    }
}

void SoundServer::Resume()
{
    for (pid_t pid : pids_)
        kill(pid, SIGCONT);
}

MonitorRecording::MonitorRecording(const SoundServer& server)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Stereo: PipeWire's own downmix to one channel is not exact. A latency
    // asked of a monitor is asked of its sink: a plain sink is left at its own.
    const std::string address = server.Address();
    std::vector<const char*> args = {"parec",        "-s",           address.c_str(),  "-d",   "out.monitor",
                                     "--rate=44100", "--channels=2", "--format=s16le", "--raw"};
    // The 10 ms latency is asked for every sink except a plain PulseAudio null sink.
    if (server.kind != ServerKind::PulseAudio || server.sink != NullSink::Plain)
        args.push_back("--latency-msec=10");
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp(args[0], const_cast<char* const*>(args.data()));
        _exit(127);
    }
    // The parent closes the write end, so the reader sees end of file once parec is gone.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    fd_ = fds[0];
    reader_ = std::thread([this] {
        std::int16_t buffer[2 * 512];
        std::size_t have = 0;  // bytes in buffer
        for (;;) {
            // Reads append to any partial frame left over. Each 4-byte s16le stereo frame keeps
            // only its left sample, and each read records its time with the total count: 2046
            // bytes give 511 frames and carry 2 bytes over.
            const ssize_t n = read(fd_, reinterpret_cast<char*>(buffer) + have, sizeof buffer - have);
            // A read that returns 0 or fails ends the thread, which happens once parec is killed.
            if (n <= 0)
                break;
            have += std::size_t(n);
            const std::size_t frames = have / 4;
            const auto now = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::mutex> guard(lock_);
                for (std::size_t i = 0; i < frames; ++i)
                    samples_.push_back(buffer[2 * i]);
                arrivals_.push_back({now, samples_.size()});
            }
            const std::size_t rest = have - frames * 4;
            std::memmove(buffer, reinterpret_cast<char*>(buffer) + frames * 4, rest);
            have = rest;
        }
    });
    // Recording from here on: the first pieces have come.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s for 4410 samples, which is 0.1 s at 44100 Hz; otherwise the recording is
    // stopped.
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (samples_.size() >= 4410)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
}

MonitorRecording::~MonitorRecording()
{
    Stop();
}

void MonitorRecording::Stop()
{
    if (pid_ > 0) {
        // parec is killed before the join, because the reader ends only when its read returns 0;
        // the descriptor is closed after the thread no longer uses it.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    stopped_ = true;
}

std::vector<std::int16_t> MonitorRecording::Samples() const
{
    // Returns a copy taken under the lock, so the caller gets a consistent snapshot while the
    // reader keeps appending.
    std::lock_guard<std::mutex> guard(lock_);
    return samples_;
}

std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> MonitorRecording::Arrivals() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return arrivals_;
}

}  // namespace soundtest
