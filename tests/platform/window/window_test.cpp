// The window layer under SDL's offscreen driver: SDL events pushed into SDL's
// queue come out as window messages with the codes the shell reads.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system/console.h"
#include "platform/window/native_window.h"
#include "platform/window/window.h"

namespace {

// One call to a window procedure, with its arguments as they came.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Every message RecordingProc (and QuitOnDestroyProc, for closes) receives, in order. Tests clear
// it just before the events they check.
std::vector<Seen> g_seen;
// The lpCreateParams seen by the last WM_CREATE.
void* g_createParam = nullptr;

// Records each message and then hands it to DefWindowProcA, so default handling such as a close
// destroying the window still happens.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For WM_CREATE the lParam is a CREATESTRUCTA whose lpCreateParams is the last argument given
    // to CreateWindowExA.
    if (message == WM_CREATE)
        g_createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    g_seen.push_back({message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// One window is shared by the whole suite. It is made once in SetUpTestSuite, and each test starts
// with an empty queue and an empty g_seen.
class WindowLayer : public ::testing::Test {
protected:
    static HWND window;

    static void SetUpTestSuite()
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = RecordingProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        // Grows a 320x200 client rectangle to its outer size, so the client area comes out at
        // 320x200; CreationSendsCreateAndClientSize checks this.
        RECT r{0, 0, 320, 200};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        // Static so its address outlives SetUpTestSuite; that address is passed as the create
        // parameter and compared with what WM_CREATE carried.
        static int param;
        // Cleared before creation so the messages sent during CreateWindowExA are the only ones
        // recorded.
        g_seen.clear();
        window = CreateWindowExA(0, "TestClass", "Test", WS_OVERLAPPEDWINDOW, 10, 20, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, &param);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        EXPECT_EQ(g_createParam, &param);
        ShowWindow(window, SW_SHOWNORMAL);
    }

    // Messages left by an earlier test, such as a resize or a repeat, are dispatched first, and
    // then forgotten.
    void SetUp() override
    {
        Drain();
        g_seen.clear();
    }

    static void Drain()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT is skipped rather than ending the loop, so whatever was posted after it is
            // still dispatched and the queue ends empty.
            if (m.message == WM_QUIT)
                continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // The window handle gives access to its SDL window, whose ID is what pushed SDL events must
    // carry to reach this window.
    static Uint32 Id() { return SDL_GetWindowID(window->sdl); }

    // Only pushes into SDL's queue: nothing is translated or dispatched until Drain. The scancode
    // is derived from the key, and a nonzero repeat marks an auto-repeat.
    static void PushKey(SDL_Keycode key, bool down, Uint16 mod = 0, Uint8 repeat = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    // The messages in g_seen equal to a or b; b defaults to all-ones, standing for no second
    // message.
    static std::vector<Seen> Only(UINT a, UINT b = 0xffffffff)
    {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.message == a || s.message == b)
                out.push_back(s);
        return out;
    }
};
HWND WindowLayer::window = nullptr;

TEST_F(WindowLayer, CreationSendsCreateAndClientSize)
{
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    RECT outer{0, 0, 1600, 900};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    // The frame adds to both the width and the height, so the outer size exceeds the client size
    // in each direction.
    EXPECT_GT(outer.right - outer.left, 1600);
    EXPECT_GT(outer.bottom - outer.top, 900);
}

TEST_F(WindowLayer, KeysBecomeVirtualKeyMessages)
{
    struct Case {
        SDL_Keycode sdl;
        Uint16 mod;
        UINT message;
        // Letters and digits come out as their uppercase ASCII codes, and a held Ctrl does not
        // change them. Alt held, F10, or Alt itself gives the system variant.
        WPARAM vk;
    } cases[] = {
        {SDLK_F5, 0, WM_KEYDOWN, VK_F5},
        {SDLK_F4, 0, WM_KEYDOWN, VK_F4},
        {SDLK_SPACE, 0, WM_KEYDOWN, VK_SPACE},
        {SDLK_BACKSPACE, 0, WM_KEYDOWN, VK_BACK},
        {SDLK_LEFT, 0, WM_KEYDOWN, VK_LEFT},
        {SDLK_RIGHT, 0, WM_KEYDOWN, VK_RIGHT},
        {SDLK_UP, 0, WM_KEYDOWN, VK_UP},
        {SDLK_DOWN, 0, WM_KEYDOWN, VK_DOWN},
        {SDLK_ESCAPE, 0, WM_KEYDOWN, VK_ESCAPE},
        {SDLK_s, 0, WM_KEYDOWN, 'S'},
        {SDLK_7, 0, WM_KEYDOWN, '7'},
        {SDLK_LCTRL, 0, WM_KEYDOWN, VK_CONTROL},
        {SDLK_s, KMOD_LCTRL, WM_KEYDOWN, 'S'},
        // System keys: with Alt, and F10.
        {SDLK_F4, KMOD_LALT, WM_SYSKEYDOWN, VK_F4},
        {SDLK_RIGHT, KMOD_RALT, WM_SYSKEYDOWN, VK_RIGHT},
        {SDLK_F10, 0, WM_SYSKEYDOWN, VK_F10},
        {SDLK_LALT, 0, WM_SYSKEYDOWN, VK_MENU},
    };
    // Each case is one press and one release, expected as exactly one down and exactly one up of
    // the matching kind.
    for (const Case& c : cases) {
        g_seen.clear();
        PushKey(c.sdl, true, c.mod);
        PushKey(c.sdl, false, c.mod);
        Drain();
        auto keys = Only(WM_KEYDOWN, WM_SYSKEYDOWN);
        ASSERT_EQ(keys.size(), 1u) << SDL_GetKeyName(c.sdl);
        EXPECT_EQ(keys[0].message, c.message) << SDL_GetKeyName(c.sdl);
        EXPECT_EQ(keys[0].wParam, c.vk) << SDL_GetKeyName(c.sdl);
        auto ups = Only(WM_KEYUP, WM_SYSKEYUP);
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].message, c.message == WM_KEYDOWN ? WM_KEYUP : WM_SYSKEYUP);
        EXPECT_EQ(ups[0].wParam, c.vk);
    }
}

TEST_F(WindowLayer, AutoRepeatGivesMoreKeyDowns)
{
    PushKey(SDLK_F5, true);
    // A nonzero repeat value marks these two as auto-repeats of the held F5.
    PushKey(SDLK_F5, true, 0, 1);
    PushKey(SDLK_F5, true, 0, 1);
    PushKey(SDLK_F5, false);
    Drain();
    auto downs = Only(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    // Bit 30 of lParam is the key's previous state: 0 for the first press and 1 for the repeats.
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);  // first press: was up
    EXPECT_NE(downs[1].lParam & (1 << 30), 0);  // repeats: was down
    EXPECT_EQ(Only(WM_KEYUP).size(), 1u);
}

TEST_F(WindowLayer, MouseMovesCarryButtonsModifiersAndSignedPositions)
{
    struct Case {
        Uint32 buttons;
        SDL_Keymod mod;
        int x, y;
        WPARAM flags;
    } cases[] = {
        {0, KMOD_NONE, 5, 6, 0},
        {SDL_BUTTON_LMASK, KMOD_NONE, 100, 50, MK_LBUTTON},
        {SDL_BUTTON_LMASK, KMOD_LSHIFT, 1, 2, MK_LBUTTON | MK_SHIFT},
        {SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, KMOD_RCTRL, 3, 4, MK_LBUTTON | MK_RBUTTON | MK_CONTROL},
        {SDL_BUTTON_MMASK, KMOD_NONE, -20, -7, MK_MBUTTON},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // The motion event has no modifier field, so Shift and Ctrl are set in SDL's own state
        // before the push.
        SDL_SetModState(c.mod);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.state = c.buttons;
        e.motion.x = c.x;
        e.motion.y = c.y;
        SDL_PushEvent(&e);
        Drain();
        auto moves = Only(WM_MOUSEMOVE);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].wParam, c.flags);
        // GET_X_LPARAM and GET_Y_LPARAM sign-extend 16 bits, so -20 and -7 come back negative.
        EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), c.x);
        EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), c.y);
    }
    // Reset so that later tests see no modifiers held.
    SDL_SetModState(KMOD_NONE);
}

TEST_F(WindowLayer, ButtonsAndCapture)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = Id();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 7;
    e.button.y = 8;
    SDL_PushEvent(&e);
    // The same event is pushed again as a release at the same position.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    Drain();
    EXPECT_EQ(Only(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Only(WM_LBUTTONUP).size(), 1u);

    // SetCapture returns the window that held the capture before, which is none here.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowLayer, ResizeAndMinimise)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 640;
    e.window.data2 = 360;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&e);
    Drain();
    auto sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    // A size change comes as SIZE_RESTORED, with the width in the low word and the height in the
    // high word.
    EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lParam), 640);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 360);
    EXPECT_EQ(sizes[1].wParam, WPARAM(SIZE_MINIMIZED));
    // A minimise comes as SIZE_MINIMIZED with lParam 0, not the new size.
    EXPECT_EQ(sizes[1].lParam, 0);
}

TEST_F(WindowLayer, QuitComesLastWithItsCode)
{
    PostMessageA(window, WM_MOUSEMOVE, 0, 0);
    PostQuitMessage(3);
    PostMessageA(window, WM_MOUSEMOVE, 0, 0);
    std::vector<UINT> order;
    WPARAM code = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_QUIT)
            code = m.wParam;
    }
    // The quit was posted between two moves, yet it is taken only once the posted messages are
    // gone.
    EXPECT_EQ(order, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE, WM_QUIT}));
    EXPECT_EQ(code, 3u);
    // The quit is taken once, and the queue is empty after it.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// What may end the run in the middle of a frame: seen in the queue without
// being dispatched, and still dispatched afterwards.
TEST_F(WindowLayer, QuitRequestedSeesEscapeCloseAndQuitWithoutDispatching)
{
    struct Case {
        const char* what;
        std::function<void()> post;
        bool asked;
    } cases[] = {
        {"nothing waiting", [] {}, false},
        {"another key", [] { PushKey(SDLK_SPACE, true); }, false},
        {"Escape released", [] { PushKey(SDLK_ESCAPE, false); }, false},
        {"Alt+Escape (a system key)", [] { PushKey(SDLK_ESCAPE, true, KMOD_LALT); }, false},
        {"Escape", [] { PushKey(SDLK_ESCAPE, true); }, true},
        {"a close", [] { PostMessageA(window, WM_CLOSE, 0, 0); }, true},
        {"a signal",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         true},
        {"a quit message", [] { PostQuitMessage(0); }, true},
    };
    // Each case is asked about first, with nothing dispatched, and only then drained, so the
    // request is seen but left in the queue.
    for (const Case& c : cases) {
        c.post();
        EXPECT_EQ(platform::QuitRequested(), c.asked) << c.what;
        EXPECT_TRUE(g_seen.empty()) << c.what;
        Drain();
        // A close destroys the window: make a fresh one for what follows.
        if (!IsWindow(window)) {
            window = CreateWindowExA(0, "TestClass", "Test", WS_OVERLAPPEDWINDOW, 10, 20, 336, 239, nullptr, nullptr,
                                     nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            ShowWindow(window, SW_SHOWNORMAL);
            Drain();
        }
        g_seen.clear();
        // Once drained, nothing is left that would still count as a request.
        EXPECT_FALSE(platform::QuitRequested()) << "after " << c.what;
    }
}

TEST_F(WindowLayer, CaptionAndUserData)
{
    EXPECT_TRUE(SetWindowTextA(window, "Quorvelan FPS: 60  scene: 0"));
    char text[64];
    // 27 is the caption's length without its terminator.
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 27);
    EXPECT_STREQ(text, "Quorvelan FPS: 60  scene: 0");
    EXPECT_STREQ(SDL_GetWindowTitle(window->sdl), "Quorvelan FPS: 60  scene: 0");
    char small[6];
    // A 6-byte buffer holds the first 5 characters and a terminator.
    GetWindowTextA(window, small, sizeof small);
    EXPECT_STREQ(small, "Quorv");

    // A pointer above 4 GiB survives the user data whole.
    LONG_PTR big = static_cast<LONG_PTR>(0x7fff12345678LL);
    SetWindowLongPtrA(window, GWLP_USERDATA, big);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), big);
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

TEST_F(WindowLayer, KeyStateIsTheHeldStateOnly)
{
    // Without X11 the state is SDL's own; keys only pressed and released in
    // the past leave no mark that could fire a chord later.
    PushKey(SDLK_LCTRL, true);
    PushKey(SDLK_s, true);
    PushKey(SDLK_s, false);
    PushKey(SDLK_LCTRL, false);
    Drain();
    EXPECT_EQ(GetAsyncKeyState('S'), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LCONTROL), 0);
    // Codes outside 0 to 255, such as 256 and -1, report 0.
    EXPECT_EQ(GetAsyncKeyState(256), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
}

TEST(WindowLayerClose, CloseDestroysAndSendsDestroy)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "CloseClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // A second registration of the same class name is refused.
    EXPECT_EQ(RegisterClassExA(&wc), 0);  // registered once
    HWND w = CreateWindowExA(0, "CloseClass", "Close", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    g_seen.clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(w->sdl);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    MSG m;
    // Dispatched without TranslateMessage: only the close and what it causes are expected.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    // Exactly two messages: the close, then the destroy that the default handling of the close
    // brings.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, UINT(WM_CLOSE));
    EXPECT_EQ(g_seen[1].message, UINT(WM_DESTROY));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// A signal while the thread that reads the queue is held up in one long call
// (here a sleep) ends the process with the code given; one ignored when the
// process started stays ignored and the thread goes on. Each case runs in a
// process of its own.
TEST(WindowLayerSignals, ASignalEndsAThreadHeldUpInOneCall)
{
    // Each EXPECT_EXIT runs its block in a child process; the threadsafe style starts that child
    // by running the test binary anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kWokeUp = 7;
    struct Case {
        const char* what;
        int number;
        bool ignoredAtStart;
        UINT code;
        int exitCode;
    } cases[] = {
        {"SIGINT", SIGINT, false, 0, 0},
        {"SIGTERM, another code", SIGTERM, false, 5, 5},
        {"SIGINT ignored at start", SIGINT, true, 0, kWokeUp},
    };
    // The first two cases must end with their own code while the thread sleeps 600 s. The ignored
    // case must sleep its 1 s through and exit with kWokeUp.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.ignoredAtStart)
                    signal(c.number, SIG_IGN);
                platform::EndOnSignal(50, c.code);
                raise(c.number);
                std::this_thread::sleep_for(std::chrono::seconds(c.ignoredAtStart ? 1 : 600));
                _exit(kWokeUp);
            },
            ::testing::ExitedWithCode(c.exitCode), "")
            << c.what;
    }
}

// Records closes only. A destroy posts quit code 4, so an exit with 4 shows that the run ended
// through each window's destroy.
LRESULT QuitOnDestroyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        g_seen.push_back({message, wParam, lParam});
    if (message == WM_DESTROY)
        PostQuitMessage(4);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// While the queue is read, a signal arrives as a close of every window, long
// before the watchdog's time: the run ends the way a close box ends it.
TEST(WindowLayerSignals, ASignalWhileTheQueueIsReadClosesEveryWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = QuitOnDestroyProc;
            wc.lpszClassName = "SignalClass";
            RegisterClassExA(&wc);
            // Handlers first, as the player does: SDL then installs none of its own.
            platform::EndOnSignal(600000, 0);
            HWND windows[2];
            for (HWND& w : windows) {
                w = CreateWindowExA(0, "SignalClass", "Signal", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                    nullptr, nullptr);
                // Exit code 2 means a window could not be made at all.
                if (!w)
                    _exit(2);
            }
            g_seen.clear();
            raise(SIGTERM);
            MSG m{};
            for (int turn = 0; turn < 1000; ++turn) {
                if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // On the quit, the exit code is 3 if either window survives or there were not
                // exactly two closes; otherwise it is the quit's own code.
                if (m.message == WM_QUIT)
                    _exit(IsWindow(windows[0]) || IsWindow(windows[1]) || g_seen.size() != 2
                              ? 3
                              : static_cast<int>(m.wParam));
                DispatchMessageA(&m);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(4), "");
}

// The environment of one start-up (an empty value unsets the variable).
struct Displays {
    // Values for DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER, in that order.
    const char* display;
    const char* wayland;
    const char* driver;
};

// Makes a window under these variables and shows what the layer said between
// brackets on standard error: exit code 0 when the window was made, 3 when not.
[[noreturn]] void MakeAWindowUnder(const Displays& d)
{
    const std::pair<const char*, const char*> variables[] = {
        {"DISPLAY", d.display}, {"WAYLAND_DISPLAY", d.wayland}, {"SDL_VIDEODRIVER", d.driver}};
    for (const auto& [name, value] : variables) {
        // An empty value unsets the variable rather than setting it empty.
        if (*value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "DisplayClass";
    RegisterClassExA(&wc);
    HWND w = nullptr;
    std::string said;
    {
        ConsoleCapture capture;
        w = CreateWindowExA(0, "DisplayClass", "Display", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                            nullptr, nullptr);
        // Both the ordinary and the error output of the creation are kept, in that order.
        said = capture.Text() + capture.ErrorText();
    }
    // The brackets make empty output visible as "[]" to the death test's pattern.
    std::fprintf(stderr, "[%s]", said.c_str());
    std::fflush(stderr);
    // _exit ends the child at once with 0 for a window and 3 for none, without running destructors
    // or exit handlers.
    _exit(w ? 0 : 3);
}

// Without SDL_VIDEODRIVER only the user's display will do: one that is set
// but that nothing serves gives no window, and one line names it with SDL's
// reason. A driver named by SDL_VIDEODRIVER is taken as it is. Each case
// runs in a process of its own.
TEST(WindowLayerDisplay, ADisplayNobodyServesGivesNoWindowAndIsSaid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        Displays displays;
        int exitCode;
        // A regular expression matched against the child's standard error, so brackets and
        // parentheses are escaped.
        const char* said;
    } cases[] = {
        {{":97", "", ""}, 3, "\\[window: cannot reach the display DISPLAY=:97 \\(x11 not available\\)\n\\]"},
        {{"", "quorvelan-nobody-listens", ""},
         3,
         "\\[window: cannot reach the display WAYLAND_DISPLAY=quorvelan-nobody-listens \\(wayland not "
         "available\\)\n\\]"},
        {{":97", "quorvelan-nobody-listens", ""},
         3,
         "\\[window: cannot reach the display DISPLAY=:97 \\(x11 not available\\) nor "
         "WAYLAND_DISPLAY=quorvelan-nobody-listens \\(wayland not available\\)\n\\]"},
        // No display at all: nothing tried, nothing said.
        {{"", "", ""}, 3, "\\[\\]"},
        {{":97", "quorvelan-nobody-listens", "offscreen"}, 0, "\\[\\]"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(MakeAWindowUnder(c.displays), ::testing::ExitedWithCode(c.exitCode), c.said)
            << "DISPLAY=" << c.displays.display << " WAYLAND_DISPLAY=" << c.displays.wayland
            << " SDL_VIDEODRIVER=" << c.displays.driver;
}

}  // namespace
