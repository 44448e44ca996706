#pragma once
// A private X display (Xvfb) for end-to-end runs of the player, and the
// user's side of it: the player's process, its window's caption, keys through
// xdotool and screenshots through xwd. A private Wayland desktop (sway) too.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

// Runs a shell command; its standard output, and its exit status in status.
std::string Run(const std::string& command, int* status = nullptr);
// Quotes a word for the shell.
std::string Quote(const std::string& word);
bool HaveProgram(const char* name);

class Xvfb {
public:
    // Starts Xvfb on the first free display number from a base that differs
    // between processes; ok() tells whether it came up.
    Xvfb();
    ~Xvfb();
    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }
    // A command run with this display.
    std::string Run(const std::string& command, int* status = nullptr) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Rgb {
    int r = -1, g = -1, b = -1;
};

class Player {
public:
    // Starts the program with the arguments in the folder cwd, output to a
    // log file; env adds to or overrides the environment (an empty value
    // removes the variable), and the variables named in exportedEmpty are
    // set to the empty string, as a profile script may leave them.
    Player(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
           const std::map<std::string, std::string>& env, const std::vector<std::string>& exportedEmpty = {});
    ~Player();

    // Waits for the process to end: its exit code, or -1 on a timeout or a
    // signal.
    int Wait(double seconds);
    bool Running();
    void Signal(int number);
    std::string Log() const;
    int Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
    std::filesystem::path log_;
};

// The player's window on a display, found by its caption.
class Window {
public:
    Window(const Xvfb& x, const std::string& id) : x_(x), id_(id) {}
    // Waits until a window whose caption starts with prefix exists.
    static std::string Find(const Xvfb& x, const std::string& prefix, double seconds);

    std::string Caption() const;
    // Waits for a caption other than the one given (it changes once a second).
    std::string NextCaption(const std::string& after, double seconds) const;
    void Focus() const;
    // Asks the window to close, as a window manager's close box does
    // (WM_DELETE_WINDOW).
    void Close() const;
    // A key held for the time given, so that a frame sees it down: a press
    // and release that one frame's events both hold is not seen, and a
    // sanitized player beside a full test run can take a few tenths of a
    // second for a frame.
    void Tap(const std::string& key, double seconds = 0.5) const;
    // Holds a key for about the time given and says how long it was really
    // down at the least and at the most: starting xdotool takes its time on a
    // loaded machine, so the hold is measured around the two commands.
    struct Held {
        double least = 0;
        double most = 0;
    };
    Held Hold(const std::string& key, double seconds) const;
    void KeyDown(const std::string& key) const;
    void KeyUp(const std::string& key) const;
    Rgb Pixel(int x, int y) const;
    const std::string& id() const { return id_; }

private:
    const Xvfb& x_;
    std::string id_;
};

// A private Wayland desktop: sway on its headless backend (no GPU, no input
// device, no XWayland) in a folder of its own as XDG_RUNTIME_DIR. sway
// refuses root: a test run as root runs the compositor and its clients as
// the user nobody, and hands that user copies of what they need (share()).
// Windows through swaymsg, pixels through grim, keys through one virtual
// keyboard with a full US keymap (quorvelan_virtual_keyboard beside this test
// program), there before any window takes the focus.
class Sway {
public:
    Sway();
    ~Sway();
    bool ok() const { return why_.empty(); }
    // What kept the desktop from starting.
    const std::string& why() const { return why_; }

    // A folder that the desktop's user can read, for copies of what its
    // clients need.
    const std::filesystem::path& shared() const { return shared_; }
    // Makes a folder and everything in it readable by the desktop's user;
    // false, with the reason in why, when a folder above it stays closed.
    bool Share(const std::filesystem::path& folder, std::string* why) const;
    // Starts a client as the desktop's user, as Player does; the program is
    // copied into shared() first, and so are the files that LD_PRELOAD and
    // the sanitizers' suppressions name. The driver's shader cache is the
    // desktop's own, empty at the start. SDL takes the display as a user's
    // program would: DISPLAY and SDL_VIDEODRIVER are unset unless env sets
    // them.
    std::unique_ptr<Player> Start(const std::string& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& cwd, std::map<std::string, std::string> env) const;

    // A command run as root (or the user) beside the desktop: SWAYSOCK,
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR are set.
    std::string Run(const std::string& command, int* status = nullptr) const;

    // A window of the compositor's tree, found by the process that owns it.
    struct View {
        bool found = false;
        std::string title;
        std::string shell;  // xdg_shell (native) or xwayland
        bool focused = false;
        int x = 0, y = 0, width = 0, height = 0;  // the content, in screen pixels
    };
    View Find(int pid) const;
    // Waits until the process's window has the focus and a title that
    // starts with prefix.
    View WaitFor(int pid, const std::string& prefix, double seconds) const;

    // Keys by their keysym name (Escape, F5, space), through the virtual
    // keyboard; false when the keyboard did not take it.
    bool KeyDown(const std::string& key) const;
    bool KeyUp(const std::string& key) const;
    // Held long enough for a frame of a sanitized player to see it.
    bool Tap(const std::string& key, double seconds = 0.5) const;
    // A pixel of the screen.
    Rgb Pixel(int x, int y) const;

private:
    bool Key(const std::string& line) const;
    std::vector<std::string> AsUser() const;
    std::string Copied(const std::string& file) const;

    std::filesystem::path root_, runtime_, home_, shared_;
    std::string why_;
    std::string socket_, waylandDisplay_;
    unsigned uid_ = 0, gid_ = 0;
    bool asNobody_ = false;
    pid_t sway_ = -1;
    pid_t keyboard_ = -1;
    int keysIn_ = -1;
    int keysOut_ = -1;
};

// The caption's parts: "Quorvelan FPS: 60  scene: 0, time: 1.05 seconds 4.20 units".
struct Caption {
    bool ok = false;
    std::string title;
    int fps = 0;
    int scene = 0;
    double seconds = 0;
    double units = 0;
};
Caption ParseCaption(const std::string& text);

void Pause(double seconds);

}  // namespace desktop
