/*
 * Runs graphical tests against two throwaway desktops: an Xvfb X server driven through xdotool and
 * xwd, and a headless sway compositor driven through swaymsg, jq, grim and a virtual keyboard
 * helper that answers line commands on pipes. Most queries are shell commands handed to Run
 * through popen; Quote protects each word for that shell, and each desktop's own Run prefixes the
 * variables that aim a command at its display. A Player is a forked program with its output in a
 * log file, reaped by Wait or Running. Under root, sway and its players run as nobody, so
 * Sway::Start copies the program and sanitizer files into a folder that user can read.
 */
#include "desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/wait.h"

namespace desktop {

void Pause(double seconds)
{
    // A double duration allows fractions, so 0.05 sleeps about 50 ms.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string Quote(const std::string& word)
{
    // Inside single quotes the shell takes every character literally; an embedded quote closes the
    // quoting, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string Run(const std::string& command, int* status)
{
    std::string out;
    // popen runs the command through the shell and captures only its standard output; standard
    // error stays ours unless the command redirects it.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Reads to end of stream, so this blocks until the command and anything holding its output
    // have closed it.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool HaveProgram(const char* name)
{
    int status = 0;
    // name goes to the shell unquoted, so it must be a plain word; command -v also succeeds for
    // shell builtins and functions.
    Run(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

Xvfb::Xvfb()
{
    // Xvfb picks a free display itself and writes its number to the pipe
    // (-displayfd): tests started side by side cannot race for one display.
    // No auto-repeat (-r): a key held as long as a loaded machine's frame
    // needs is one press, as a tap should be.
    int fds[2];
    // On any failure the constructor returns before pid_ and display_ are set.
    if (pipe(fds) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Xvfb's own chatter is discarded; the pipe's write end stays open across exec so Xvfb can
        // write the display number to it.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               "-r", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent drops its copy of the write end, so the read below sees end of stream if Xvfb
    // dies before writing.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // An empty or non-numeric answer, e.g. from an Xvfb that failed to start, kills and reaps the
    // child so no process is left behind.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string Xvfb::Run(const std::string& command, int* status) const
{
    // A variable assignment before a command applies only to the first simple command, so in a
    // pipeline such as the one in Window::Pixel only xwd sees DISPLAY.
    return desktop::Run("DISPLAY=" + display_ + " " + command, status);
}

Player::Player(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
               const std::map<std::string, std::string>& env, const std::vector<std::string>& exportedEmpty)
{
    // The log sits in cwd and is named after this test process's id, and it is truncated each time
    // a Player starts.
    log_ = cwd / ("player-" + std::to_string(getpid()) + ".log");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // As from a terminal: a test run that a script put in the background
        // would hand the player SIGINT ignored.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // An empty value removes the variable, so env cannot export an empty one; exportedEmpty
        // does, and being applied last it wins over env for the same name.
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        for (const std::string& name : exportedEmpty)
            setenv(name.c_str(), "", 1);
        int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so program must be a path to the file; Sway::Start resolves
        // names before getting here.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // pid_ is -1 when fork failed; the pid_ > 0 checks in the destructor and Signal cover that
    // case.
    pid_ = pid;
}

Player::~Player()
{
    // Only a child not yet reaped is killed, since a reaped id could belong to another process.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Returns -1 both on timeout, with the child still running, and for a child ended by a signal;
// once reaped the exit code is cached, since a second waitpid would fail.
int Player::Wait(double seconds)
{
    if (ended_)
        return exitCode_;
    int status = 0;
    if (!testwait::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds, 0.02))
        return -1;
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
}

bool Player::Running()
{
    if (ended_)
        return false;
    int status;
    // Shares ended_ and exitCode_ with Wait, so after Running sees the end, Wait returns the
    // cached code at once.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

void Player::Signal(int number)
{
    if (pid_ > 0 && !ended_)
        kill(pid_, number);
}

std::string Player::Log() const
{
    // Reads the whole log as it is now, so it also works while the player is still writing.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Window::Find(const Xvfb& x, const std::string& prefix, double seconds)
{
    std::string id;
    const auto found = [&] {
        // The prefix is anchored with ^ but not escaped, so regex characters in it act as pattern;
        // only the first window id printed is kept.
        std::istringstream lines(x.Run("xdotool search --onlyvisible --name " + Quote("^" + prefix) + " 2>/dev/null"));
        return bool(lines >> id);
    };
    return testwait::WaitFor(found, seconds, 0.1) ? id : "";
}

std::string Window::Caption() const
{
    std::string name = x_.Run("xdotool getwindowname " + id_ + " 2>/dev/null");
    // xdotool ends its output with a newline that is not part of the title.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

// Returns as soon as the caption differs from after; on timeout it returns the last caption read,
// which may still equal after.
std::string Window::NextCaption(const std::string& after, double seconds) const
{
    std::string now;
    testwait::WaitFor(
        [&] {
            now = Caption();
            return now != after;
        },
        seconds, 0.05);
    return now;
}

void Window::Focus() const
{
    // --sync makes xdotool wait until the focus has really moved.
    x_.Run("xdotool windowfocus --sync " + id_ + " 2>/dev/null");
}

void Window::KeyDown(const std::string& key) const
{
    // The key goes to the shell unquoted, so it must be a single xdotool key name such as space or
    // ctrl+a.
    x_.Run("xdotool keydown " + key);
}

void Window::KeyUp(const std::string& key) const
{
    x_.Run("xdotool keyup " + key);
}

void Window::Tap(const std::string& key, double seconds) const
{
    KeyDown(key);
    Pause(seconds);
    KeyUp(key);
}

// Two bounds on how long the key was held: from after the press to before the release (surely
// held) and from before the press to after the release; with 30 ms per xdotool call and 0.1 s
// asked, about 0.1 and 0.16 s.
Window::Held Window::Hold(const std::string& key, double seconds) const
{
    using Clock = std::chrono::steady_clock;
    const auto beforeDown = Clock::now();
    KeyDown(key);
    const auto afterDown = Clock::now();
    Pause(seconds);
    const auto beforeUp = Clock::now();
    KeyUp(key);
    const auto afterUp = Clock::now();
    const auto since = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    return {since(afterDown, beforeUp), since(beforeDown, afterUp)};
}

// A pixel of a binary PPM: header "P6", width, height, maximum, each after
// blanks or # comments, then one blank and the pixels.
static Rgb PixelOfPpm(const std::string& ppm, int px, int py)
{
    std::size_t pos = 0;
    // Each call skips blanks and # comments up to the line end, then returns the next run of
    // non-blanks, or an empty string at the end of the data.
    auto token = [&]() {
        for (;;) {
            while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos])))
                ++pos;
            if (pos < ppm.size() && ppm[pos] == '#') {
                while (pos < ppm.size() && ppm[pos] != '\n')
                    ++pos;
                continue;
            }
            break;
        }
        std::size_t start = pos;
        while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos])))
            ++pos;
        return ppm.substr(start, pos - start);
    };
    Rgb rgb;
    std::string magic = token();
    // atoi gives 0 for a missing or non-numeric field, so a short header fails the range check
    // below.
    int width = std::atoi(token().c_str());
    int height = std::atoi(token().c_str());
    int maxval = std::atoi(token().c_str());
    ++pos;  // the one blank before the pixels
    // Only one byte per sample is handled; a maximum above 255 would mean two bytes per sample.
    // Any failure returns a default Rgb.
    if (magic != "P6" || px < 0 || py < 0 || px >= width || py >= height || maxval != 255)
        return rgb;
    // Rows are stored top to bottom, three bytes per pixel: pixel (2,1) of a 4-wide image starts
    // at pos + 3 * (1 * 4 + 2) = pos + 18.
    std::size_t offset = pos + 3 * (static_cast<std::size_t>(py) * width + px);
    // Guards against an image cut short, e.g. by a failed conversion.
    if (offset + 3 > ppm.size())
        return rgb;
    rgb.r = static_cast<unsigned char>(ppm[offset]);
    rgb.g = static_cast<unsigned char>(ppm[offset + 1]);
    rgb.b = static_cast<unsigned char>(ppm[offset + 2]);
    return rgb;
}

Rgb Window::Pixel(int px, int py) const
{
    // xwd of the window, as a binary PPM through ImageMagick.
    return PixelOfPpm(x_.Run("xwd -silent -id " + id_ + " | convert xwd:- -depth 8 ppm:- 2>/dev/null"), px, py);
}

Caption ParseCaption(const std::string& text)
{
    // Matches e.g. "Demo FPS: 60  scene: 2, time: 12.34 seconds 5.00 units" as title Demo, fps 60,
    // scene 2, seconds 12.34, units 5; units may also be inf, -inf or nan, which stod reads.
    // Static, so it is compiled once.
    static const std::regex pattern(
        R"(^(.*) FPS: (\d+)  scene: (-?\d+), time: (-?\d+\.\d\d) seconds (-?\d+\.\d\d|-?inf|nan) units$)");
    Caption c;
    std::smatch m;
    // A caption of any other form leaves ok unset; a digit run too long for int makes stoi throw
    // std::out_of_range.
    if (!std::regex_match(text, m, pattern))
        return c;
    c.ok = true;
    c.title = m[1];
    c.fps = std::stoi(m[2]);
    c.scene = std::stoi(m[3]);
    c.seconds = std::stod(m[4]);
    c.units = std::stod(m[5]);
    return c;
}

namespace {

// Reads one line from a descriptor within the time given; false on a
// timeout or the end of the stream.
bool ReadLine(int fd, std::string& line, double seconds)
{
    line.clear();
    // One deadline for the whole line, not per byte, so a slow trickle still ends in time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // The milliseconds left are truncated, so under 1 ms counts as time up; poll errors also
        // end the read.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char c;
        // Reads one byte at a time so nothing after the newline is consumed: the next reply stays
        // in the pipe for the next call.
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Words quoted for the shell, one blank between them.
std::string Join(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + Quote(w);
    return line;
}

void Unset(const char* const* names)
{
    for (; *names; ++names)
        unsetenv(*names);
}

}  // namespace

Sway::Sway()
{
    namespace fs = std::filesystem;
    // Every tool is checked before anything is created, so a missing one leaves nothing to clean
    // up; on any later failure why_ is set and the destructor removes what was made.
    for (const char* tool : {"sway", "swaymsg", "grim", "jq", "setpriv"}) {
        if (!HaveProgram(tool)) {
            why_ = std::string(tool) + " is missing (scripts/install-deps.sh installs it)";
            return;
        }
    }
    // The helper is looked for beside this test executable, found through the Linux /proc link to
    // it.
    const fs::path keyboard = fs::read_symlink("/proc/self/exe").parent_path() / "quorvelan_virtual_keyboard";
    if (access(keyboard.c_str(), X_OK) != 0) {
        why_ = keyboard.string() + " is missing (it is built with this test program)";
        return;
    }
    if (geteuid() == 0) {
        // sway refuses root.
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            why_ = "no user nobody to run sway as";
            return;
        }
        asNobody_ = true;
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
    } else {
        uid_ = getuid();
        gid_ = getgid();
    }

    std::string pattern = (fs::temp_directory_path() / "quorvelan-sway-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why_ = "mkdtemp " + pattern + ": " + std::strerror(errno);
        return;
    }
    root_ = pattern;
    runtime_ = root_ / "run";
    home_ = root_ / "home";
    shared_ = root_ / "shared";
    // The root must be enterable by nobody, or nothing below it is reachable.
    chmod(root_.c_str(), 0755);
    // run and home belong to the desktop's user and are closed to others; shared stays ours so we
    // can copy into it, but readable by all. The chmod repeats the mode because mkdir's is reduced
    // by the umask.
    for (const auto& [folder, mode] : {std::pair{runtime_, 0700}, std::pair{home_, 0700}, std::pair{shared_, 0755}}) {
        if (mkdir(folder.c_str(), mode) != 0 || chmod(folder.c_str(), mode) != 0 ||
            chown(folder.c_str(), folder == shared_ ? geteuid() : uid_, folder == shared_ ? getegid() : gid_) != 0) {
            why_ = "cannot make " + folder.string() + ": " + std::strerror(errno);
            return;
        }
    }
    // The window keeps the size it asks for (floating), with no border.
    const fs::path config = root_ / "config";
    std::ofstream(config) << "xwayland disable\n"
                             "output HEADLESS-1 resolution 640x480\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "for_window [title=\"^Quorvelan\"] floating enable\n";
    chmod(config.c_str(), 0644);
    int status = 0;
    // Inside the class, unqualified Run is Sway::Run; socket_ is still empty here, which a plain
    // test ignores. Without root AsUser is empty, so this tests as ourselves.
    Run(Join(AsUser()) + " test -r " + Quote(config.string()), &status);
    if (status != 0) {
        why_ = "the user of the desktop cannot read " + config.string() + ": a folder above it is closed to it";
        return;
    }

    const fs::path log = root_ / "sway.log";
    const std::vector<std::string> asUser = AsUser();
    sway_ = fork();
    if (sway_ == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(home_.c_str()) != 0)
            _exit(126);
        // The test run's desktop and sanitizer settings are kept from sway; players get their own
        // sanitizer settings in Start.
        static const char* const notForSway[] = {
            "DISPLAY",      "WAYLAND_DISPLAY", "SWAYSOCK",      "I3SOCK",          "LD_PRELOAD",
            "ASAN_OPTIONS", "LSAN_OPTIONS",    "UBSAN_OPTIONS", "SDL_VIDEODRIVER", nullptr};
        Unset(notForSway);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // A headless output drawn in software, with no real input devices needed.
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        std::vector<std::string> words = asUser;
        words.insert(words.end(), {"sway", "-c", config.string()});
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // execvp searches PATH, for setpriv under root and for sway otherwise.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (sway_ < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }

    // Up once both its sockets are there and it answers.
    const auto up = [&] {
        int ended = 0;
        // A sway that already exited also ends the wait, with sway_ set to -1 so the check after
        // the wait reports it with its log.
        if (waitpid(sway_, &ended, WNOHANG) == sway_) {
            sway_ = -1;
            return true;
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtime_, error)) {
            const std::string name = entry.path().filename().string();
            // Names with a dot, such as the socket's lock file, are skipped.
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                waylandDisplay_ = name;
            if (name.rfind("sway-ipc.", 0) == 0)
                socket_ = entry.path().string();
        }
        if (waylandDisplay_.empty() || socket_.empty())
            return false;
        int answered = 0;
        // Sway::Run points swaymsg at the socket just found.
        Run("swaymsg -t get_version >/dev/null 2>&1", &answered);
        return answered == 0;
    };
    if (!testwait::WaitFor(up, 30, 0.05) || sway_ < 0) {
        why_ = "sway did not come up; its log:\n" + FileText(log);
        return;
    }

    // The keyboard, before any window.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    keyboard_ = fork();
    if (keyboard_ == 0) {
        // The helper's standard input and output become the pipes; every original end is closed so
        // it sees end of input once keysIn_ closes.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", waylandDisplay_.c_str(), 1);
        execl(keyboard.c_str(), keyboard.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Dropping the child's ends lets ReadLine see end of stream if the helper dies.
    close(in[0]);
    close(out[1]);
    keysIn_ = in[1];
    keysOut_ = out[0];
    std::string said;
    // The helper must answer ready within 30 s before any key is sent.
    if (keyboard_ < 0 || !ReadLine(keysOut_, said, 30) || said != "ready")
        why_ = "the virtual keyboard did not start: " + said;
}

Sway::~Sway()
{
    // The keyboard goes before sway, as it is a client of it; it gets 5 s to end, sway 10 s after
    // SIGTERM, before SIGKILL.
    if (keysIn_ >= 0)
        close(keysIn_);  // the keyboard ends with its input
    if (keyboard_ > 0) {
        if (!testwait::WaitFor([&] { return waitpid(keyboard_, nullptr, WNOHANG) == keyboard_; }, 5, 0.02)) {
            kill(keyboard_, SIGKILL);
            waitpid(keyboard_, nullptr, 0);
        }
    }
    if (keysOut_ >= 0)
        close(keysOut_);
    if (sway_ > 0) {
        kill(sway_, SIGTERM);
        if (!testwait::WaitFor([&] { return waitpid(sway_, nullptr, WNOHANG) == sway_; }, 10, 0.02)) {
            kill(sway_, SIGKILL);
            waitpid(sway_, nullptr, 0);
        }
    }
    if (!root_.empty()) {
        std::error_code ignored;
        // Errors are ignored so destruction never throws.
        std::filesystem::remove_all(root_, ignored);
    }
}

std::vector<std::string> Sway::AsUser() const
{
    if (!asNobody_)
        return {};
    // Sets both real and effective ids to nobody's and drops supplementary groups before running
    // the words that follow.
    return {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
}

bool Sway::Share(const std::filesystem::path& folder, std::string* why) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Others get read and enter on folders and read on files; errors are not reported, because the
    // final check as the desktop's user decides.
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add, error);
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const fs::perms more =
            entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read;
        fs::permissions(entry.path(), more, fs::perm_options::add, error);
    }
    int status = 0;
    // Entering also needs every folder above to be open, which the permissions above do not
    // change.
    Run(Join(AsUser()) + " test -x " + Quote(folder.string()), &status);
    if (status != 0 && why)
        *why = "the user of the desktop cannot enter " + folder.string() + ": a folder above it is closed to it";
    return status == 0;
}

std::string Sway::Copied(const std::string& file) const
{
    namespace fs = std::filesystem;
    const fs::path from(file);
    // An empty name, a missing file or a folder comes back unchanged.
    if (file.empty() || !fs::is_regular_file(from))
        return file;
    // Files of one name from two places get two names.
    const fs::path to = shared_ / (std::to_string(std::hash<std::string>{}(file)) + "-" + from.filename().string());
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    fs::permissions(to, fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read, fs::perm_options::add,
                    error);
    return to.string();
}

std::unique_ptr<Player> Sway::Start(const std::string& program, const std::vector<std::string>& args,
                                    const std::filesystem::path& cwd, std::map<std::string, std::string> env) const
{
    // The sanitizers' preloaded module and suppressions, where the test run
    // names them.
    if (const char* preload = std::getenv("LD_PRELOAD"); preload && *preload) {
        std::string copied;
        std::istringstream entries(std::regex_replace(std::string(preload), std::regex("[: ]+"), " "));
        for (std::string entry; entries >> entry;)
            copied += (copied.empty() ? "" : ":") + Copied(entry);
        // insert keeps an existing key, so the caller's env wins over every value set in this
        // method.
        env.insert({"LD_PRELOAD", copied});
    }
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* options = std::getenv(name);
        if (!options)
            continue;
        std::string text = options;
        std::smatch m;
        // Only the first suppressions= path in the options is replaced by its copy.
        if (std::regex_search(text, m, std::regex("suppressions=([^:]*)")))
            text.replace(m.position(1), m.length(1), Copied(m[1]));
        env.insert({name, text});
    }
    // Counts players started in this process, giving each its own shader cache folder.
    static int run = 0;
    env.insert({{"XDG_RUNTIME_DIR", runtime_.string()},
                {"WAYLAND_DISPLAY", waylandDisplay_},
                {"HOME", home_.string()},
                {"MESA_SHADER_CACHE_DIR", (home_ / ("shader-cache-" + std::to_string(++run))).string()},
                {"DISPLAY", ""},
                {"SDL_VIDEODRIVER", ""}});
    std::vector<std::string> words = AsUser();
    words.push_back(Copied(program));
    words.insert(words.end(), args.begin(), args.end());
    // The first word becomes the executable: setpriv under root, the copied program otherwise; it
    // is resolved through the shell since Player's execv does not search PATH.
    const std::string first = words.front();
    words.erase(words.begin());
    const std::string path = Trimmed(desktop::Run("command -v " + Quote(first)));
    return std::make_unique<Player>(path.empty() ? first : path, words, cwd, env);
}

std::string Sway::Run(const std::string& command, int* status) const
{
    // Each value is quoted, so paths with blanks or quotes reach the command intact.
    return desktop::Run("SWAYSOCK=" + Quote(socket_) + " WAYLAND_DISPLAY=" + Quote(waylandDisplay_) +
                            " XDG_RUNTIME_DIR=" + Quote(runtime_.string()) + " " + command,
                        status);
}

Sway::View Sway::Find(int pid) const
{
    // The first node of the tree that the process owns: whether it has the
    // focus, its shell, where its content is, and its title.
    const std::string query = "[.. | objects | select(.pid? == " + std::to_string(pid) +
                              ")][0] | if . == null then \"none\" else \"\\(.focused) \\(.shell) "
                              "\\(.rect.x + .window_rect.x) \\(.rect.y + .window_rect.y) "
                              "\\(.window_rect.width) \\(.window_rect.height) \\(.name)\" end";
    // A process with no node prints none, which fails the read below and leaves found false.
    std::istringstream line(Run("swaymsg -t get_tree 2>/dev/null | jq -r " + Quote(query) + " 2>/dev/null"));
    View v;
    std::string focused;
    if (!(line >> focused >> v.shell >> v.x >> v.y >> v.width >> v.height))
        return v;
    v.found = true;
    v.focused = focused == "true";
    // The title is read last, to the end of the line, so blanks in it survive.
    std::getline(line >> std::ws, v.title);
    return v;
}

Sway::View Sway::WaitFor(int pid, const std::string& prefix, double seconds) const
{
    View v;
    testwait::WaitFor(
        [&] {
            v = Find(pid);
            // Waits for a node that is found, focused and titled with prefix; on timeout the last
            // view is returned, so callers check found and focused.
            return v.found && v.focused && v.title.rfind(prefix, 0) == 0;
        },
        seconds, 0.1);
    return v;
}

bool Sway::Key(const std::string& line) const
{
    const std::string text = line + "\n";
    // Each command is one line answered by one line, so replies must be read in order; any write
    // failure, 10 s silence or other reply gives false.
    if (keysIn_ < 0 || write(keysIn_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    std::string said;
    return ReadLine(keysOut_, said, 10) && said == "ok";
}

bool Sway::KeyDown(const std::string& key) const
{
    return Key("down " + key);
}

bool Sway::KeyUp(const std::string& key) const
{
    return Key("up " + key);
}

bool Sway::Tap(const std::string& key, double seconds) const
{
    const bool down = KeyDown(key);
    Pause(seconds);
    // The release is sent even when the press failed, so the key is not left down.
    return KeyUp(key) && down;
}

Rgb Sway::Pixel(int x, int y) const
{
    // grim takes a 1x1 region at x,y in output coordinates, so the one pixel is at (0,0); X's
    // Window::Pixel takes coordinates inside the window instead.
    return PixelOfPpm(
        Run("grim -g " + Quote(std::to_string(x) + "," + std::to_string(y) + " 1x1") + " -t ppm - 2>/dev/null"), 0, 0);
}

}  // namespace desktop

// Xlib's names clash with ours; only this function uses it.
#include <X11/Xlib.h>

namespace desktop {

void Window::Close() const
{
    ::Display* d = XOpenDisplay(x_.display().c_str());
    if (!d)
        return;
    // Base 0 accepts both decimal and 0x-prefixed ids.
    const ::Window w = static_cast<::Window>(std::stoul(id_, nullptr, 0));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // The WM_DELETE_WINDOW protocol message asks the client to close itself, as a window manager's
    // close button does, rather than destroying the window.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
}

}  // namespace desktop
