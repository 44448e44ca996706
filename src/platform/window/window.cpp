// Windows, the message queue and input on SDL2.
#include "platform/window/window.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "platform/system/console.h"
#include "platform/window/keys.h"
#include "platform/window/native_window.h"
#include "platform/window/signals.h"

namespace {

// The nominal overlapped frame of AdjustWindowRect (a Windows 10 frame).
constexpr int kFrameSide = 8;
// AdjustWindowRect adds these margins and CreateWindowExA takes them off again, so a rect grown by
// one gives back the client asked for: a client of 800 by 600 becomes a window of 816 by 639,
// which CreateWindowExA turns back into 800 by 600.
constexpr int kFrameTop = 31;
constexpr int kFrameBottom = 8;

// The record each HWND points to through its layer field. proc comes from the window's class.
// destroyed is set once WM_DESTROY has been sent; the record, the HWND and the hidden SDL window
// remain until the Layer itself goes.
struct WindowState {
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    bool destroyed = false;
};

// All the layer's state, one instance per process through L().
struct Layer {
    bool videoReady = false;
    std::map<std::string, WNDCLASSEXA> classes;
    // Lets SDL events, which name a window by id, find their HWND.
    std::map<Uint32, HWND> windows;  // by SDL window id
    // Posted messages in arrival order; PeekMessageA hands them out from the front.
    std::deque<MSG> queue;
    // Set by PostQuitMessage; PeekMessageA reports WM_QUIT only once the queue is empty.
    bool quitPending = false;
    int quitCode = 0;
    HWND capture = nullptr;
    Display* display = nullptr;  // our own X connection for the key state
    // Makes KeyStateDisplay try XOpenDisplay at most once, so a failed or skipped connection stays
    // null without retrying.
    bool displayTried = false;

    // The records go with the process; the SDL windows are SDL's to close.
    ~Layer()
    {
        // Destroyed windows are still in the map, so their records and handles are freed here too.
        for (auto& [id, w] : windows) {
            delete static_cast<WindowState*>(w->layer);
            delete w;
        }
    }
};

Layer& L()
{
    // Made on first use, so every entry point sees the same state without any set-up call.
    static Layer layer;
    return layer;
}

WindowState* StateOf(HWND w)
{
    return w ? static_cast<WindowState*>(w->layer) : nullptr;
}

// An empty value counts as unset, so DISPLAY exported as "" is skipped.
bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Starts SDL's video on the user's display: x11 where DISPLAY is set, else
// (or when that display does not answer) wayland where WAYLAND_DISPLAY is
// set, as SDL itself would choose. SDL would otherwise fall back to a driver
// that needs no display (off-screen): a run nobody can see. A display that
// is set but does not answer is said on the console, with SDL's reason. The
// choice overrides an SDL_VIDEODRIVER exported empty, which SDL would
// otherwise let stand over a hint of normal priority.
bool StartVideoOnTheDisplay()
{
    struct Choice {
        const char* variable;
        const char* driver;
    };
    std::string tried;
    // x11 is tried before wayland; a variable that is unset skips its driver entirely.
    for (const Choice& c : {Choice{"DISPLAY", "x11"}, Choice{"WAYLAND_DISPLAY", "wayland"}}) {
        if (!Set(c.variable))
            continue;
        // Override priority, so an SDL_VIDEODRIVER exported empty cannot win over the driver
        // chosen here.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, c.driver, SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        // Builds one line naming each variable tried, its value and SDL's reason, joined by " nor
        // " when both were tried.
        tried += std::string(tried.empty() ? "" : " nor ") + c.variable + "=" + std::getenv(c.variable) + " (" +
                 SDL_GetError() + ")";
    }
    // Drops the forced driver so it does not stay in effect after neither display answered.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // With neither variable set, nothing is printed and video is not started.
    if (!tried.empty())
        ConsoleErrorPrintf("window: cannot reach the display %s\n", tried.c_str());
    return false;
}

// Called by CreateWindowExA before its first window; on failure videoReady stays false, so the
// next window tries again.
bool EnsureVideo()
{
    Layer& l = L();
    if (l.videoReady)
        return true;
    // Windows capture the mouse only when asked (SetCapture), and closing
    // the last window is a WM_CLOSE like any other.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A driver named in SDL_VIDEODRIVER is SDL's to take, display or not.
    if (Set("SDL_VIDEODRIVER") ? SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 : !StartVideoOnTheDisplay())
        return false;
    l.videoReady = true;
    return true;
}

DWORD NowMs()
{
    // SDL's 64-bit millisecond count is cut to 32 bits, as a DWORD message time is.
    return static_cast<DWORD>(SDL_GetTicks64());
}

// Appends without checking the window; PostMessageA checks IsWindow first, while the internal
// senders post only to windows in the map.
void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = NowMs();
    L().queue.push_back(m);
}

// Button bits come from the mask given; the Shift and Ctrl bits come from SDL's modifier state at
// the time of the call, not from the event.
WPARAM MouseKeyFlags(Uint32 buttons)
{
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK)
        flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        flags |= MK_MBUTTON;
    if (buttons & SDL_BUTTON_X1MASK)
        flags |= MK_XBUTTON1;
    if (buttons & SDL_BUTTON_X2MASK)
        flags |= MK_XBUTTON2;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        flags |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        flags |= MK_CONTROL;
    return flags;
}

// Key message lParam: repeat count 1, scancode, previous state, transition.
LPARAM KeyLParam(const SDL_KeyboardEvent& e, bool down)
{
    // Repeat count 1 in the low word and the scancode's low byte in bits 16 to 23; a first press
    // of scancode 4 gives 0x00040001, its release 0xC0040001.
    DWORD l = 1 | ((e.keysym.scancode & 0xff) << 16);
    // Bit 30 marks a key already down: every release, and every auto-repeat.
    if (!down || e.repeat)
        l |= 1u << 30;
    if (!down)
        l |= 1u << 31;
    return static_cast<LPARAM>(l);
}

// Windows already destroyed get nothing; for the rest, DefWindowProcA turns WM_CLOSE into
// DestroyWindow unless the window's proc handles it.
void CloseEveryWindow()
{
    for (auto& [id, w] : L().windows)
        if (!StateOf(w)->destroyed)
            Post(w, WM_CLOSE, 0, 0);
}

void TranslateSdlEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Events for windows this layer did not make are dropped.
        HWND w = platform::WindowFromSdlId(e.key.windowID);
        if (!w)
            return;
        // Keys with no virtual-key mapping produce no message.
        int vk = platform::VirtualKeyFromSdlKey(e.key.keysym.sym);
        if (vk == 0)
            return;
        bool down = e.type == SDL_KEYDOWN;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        UINT message =
            platform::IsSystemKey(vk, alt) ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        Post(w, message, static_cast<WPARAM>(vk), KeyLParam(e.key, down));
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND w = platform::WindowFromSdlId(e.motion.windowID);
        if (!w)
            return;
        // MAKELPARAM puts x in the low word and y in the high word, as Windows mouse messages
        // expect.
        Post(w, WM_MOUSEMOVE, MouseKeyFlags(e.motion.state), MAKELPARAM(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND w = platform::WindowFromSdlId(e.button.windowID);
        if (!w)
            return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        // Only the three main buttons make messages; the X buttons appear in flags but post
        // nothing of their own.
        if (e.button.button == SDL_BUTTON_LEFT)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        if (message == 0)
            return;
        // The flags come from SDL's current mouse state rather than from the event.
        Post(w, message, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)), MAKELPARAM(e.button.x, e.button.y));
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND w = platform::WindowFromSdlId(e.window.windowID);
        if (!w)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // data1 and data2 carry the new client width and height.
            Post(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.window.data1, e.window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // As on Windows: a minimised window reports a client of 0 by 0.
            Post(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            int cw = 0, ch = 0;
            // These two events carry no size, so the window's current size is read.
            SDL_GetWindowSize(w->sdl, &cw, &ch);
            Post(w, WM_SIZE, e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(cw, ch));
            break;
        }
        case SDL_WINDOWEVENT_CLOSE: Post(w, WM_CLOSE, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_QUIT:
        // A signal (Ctrl+C in the terminal) closes every window, as the
        // close box would.
        CloseEveryWindow();
        break;
    default: break;
    }
}

void PumpEvents()
{
    // Before video starts there is no SDL queue to poll.
    if (!L().videoReady)
        return;
    SDL_Event e;
    // Every pending SDL event becomes messages before any caller looks at the queue.
    while (SDL_PollEvent(&e))
        TranslateSdlEvent(e);
    // A signal of EndOnSignal's, as SDL_QUIT.
    if (platform::TakeSignal())
        CloseEveryWindow();
}

// A separate X connection only when SDL runs on x11; under any other driver this stays null and
// GetAsyncKeyState reads SDL's keyboard state instead.
Display* KeyStateDisplay()
{
    Layer& l = L();
    if (!l.displayTried) {
        l.displayTried = true;
        const char* driver = l.videoReady ? SDL_GetCurrentVideoDriver() : nullptr;
        if (driver && std::strcmp(driver, "x11") == 0)
            l.display = XOpenDisplay(nullptr);
    }
    return l.display;
}

}  // namespace

namespace platform {

HWND WindowFromSdlId(unsigned id)
{
    auto it = L().windows.find(id);
    return it == L().windows.end() ? nullptr : it->second;
}

// Pumps first, then looks without removing anything: a pending quit, a queued Escape press or a
// queued WM_CLOSE all count.
bool QuitRequested()
{
    Layer& l = L();
    PumpEvents();
    if (l.quitPending)
        return true;
    for (const MSG& m : l.queue)
        if ((m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) || m.message == WM_CLOSE)
            return true;
    return false;
}

}  // namespace platform

// Rejects a null class, one without a name or procedure, and a name already registered; the class
// is copied by value, keyed by a copy of its name.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    Layer& l = L();
    if (l.classes.count(windowClass->lpszClassName))
        return 0;
    l.classes[windowClass->lpszClassName] = *windowClass;
    // Atoms count up from 0xC000: the first class gets 0xC001, the second 0xC002.
    return static_cast<ATOM>(0xC000 + l.classes.size());
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR)
{
    // Every cursor name gives the same non-null handle; nothing here reads it.
    static int arrow;
    return reinterpret_cast<HCURSOR>(&arrow);
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL)
{
    if (!rect)
        return FALSE;
    // Only captioned styles gain a frame; the menu flag is ignored.
    if (style & WS_CAPTION) {
        rect->left -= kFrameSide;
        rect->top -= kFrameTop;
        rect->right += kFrameSide;
        rect->bottom += kFrameBottom;
    }
    return TRUE;
}

// Outer rect to client rect, then a hidden GL window under SDL, registered before the class
// procedure gets WM_CREATE and then a first WM_SIZE.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    Layer& l = L();
    if (!className)
        return nullptr;
    auto cls = l.classes.find(className);
    if (cls == l.classes.end())
        return nullptr;
    if (!EnsureVideo())
        return nullptr;

    // For 816 by 639 at (100, 100) with WS_CAPTION, the client is 800 by 600 placed at (108, 131).
    int clientX = x, clientY = y, clientW = width, clientH = height;
    if (style & WS_CAPTION) {
        clientX += kFrameSide;
        clientY += kFrameTop;
        clientW -= 2 * kFrameSide;
        clientH -= kFrameTop + kFrameBottom;
    }
    // A frame bigger than the size asked for would leave a zero or negative client; it is kept at
    // least 1 by 1.
    if (clientW < 1)
        clientW = 1;
    if (clientH < 1)
        clientH = 1;

    // GL attributes apply to windows created afterwards, so they are set before SDL_CreateWindow.
    platform::ConfigureGlAttributes();
    // Hidden until ShowWindow, as a Windows window without WS_VISIBLE would be.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = SDL_CreateWindow(windowName ? windowName : "", clientX, clientY, clientW, clientH, flags);
    if (!sdl)
        return nullptr;

    HWND w = new HWND__;
    auto* state = new WindowState;
    state->proc = cls->second.lpfnWndProc;
    state->title = windowName ? windowName : "";
    state->style = style;
    w->sdl = sdl;
    w->layer = state;
    // Registered before WM_CREATE so that DestroyWindow, IsWindow and lookups by SDL id already
    // work inside the procedure.
    l.windows[SDL_GetWindowID(sdl)] = w;

    CREATESTRUCTA create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    // CREATESTRUCTA keeps the outer position and size as passed, not the client values.
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // -1 from WM_CREATE refuses the window: it gets WM_DESTROY and is hidden, though its record
    // stays in the map.
    if (state->proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    // Sent straight to the procedure, not queued, so it arrives before CreateWindowExA returns.
    state->proc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientW, clientH));
    // The window manager's own resize notice for the first size is not news.
    SDL_PumpEvents();
    // The pending window events, the first size change among them, are discarded so the procedure
    // hears of the initial size only once.
    SDL_FlushEvent(SDL_WINDOWEVENT);
    return w;
}

BOOL ShowWindow(HWND window, int command)
{
    WindowState* s = StateOf(window);
    if (!s || s->destroyed)
        return FALSE;
    // Returns whether the window was visible before; every command other than SW_HIDE shows it.
    bool wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
    if (command == SW_HIDE)
        SDL_HideWindow(window->sdl);
    else
        SDL_ShowWindow(window->sdl);
    return wasVisible ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND window)
{
    WindowState* s = StateOf(window);
    if (!s || s->destroyed)
        return FALSE;
    // Capture is released before the procedure hears of the destruction.
    if (L().capture == window)
        ReleaseCapture();
    // destroyed is still false during WM_DESTROY, so SendMessageA and DispatchMessageA still reach
    // the procedure from within it; a second DestroyWindow returns FALSE.
    s->proc(window, WM_DESTROY, 0, 0);
    s->destroyed = true;
    SDL_HideWindow(window->sdl);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    WindowState* s = StateOf(window);
    return s && !s->destroyed;
}

// WM_CLOSE is the only message with a default action; every other message returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    // Only GWLP_USERDATA is kept; any other index reads and writes nothing and returns 0.
    if (!window || index != GWLP_USERDATA)
        return 0;
    return window->userData;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!window || index != GWLP_USERDATA)
        return 0;
    LONG_PTR previous = window->userData;
    window->userData = value;
    return previous;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!window || !rect || !window->sdl)
        return FALSE;
    int w = 0, h = 0;
    // The SDL window size is the client size, since SDL_CreateWindow was given the client
    // dimensions.
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    WindowState* s = StateOf(window);
    if (!s)
        return FALSE;
    // Kept in the record so GetWindowTextA can return it; a destroyed window still accepts a
    // title.
    s->title = text ? text : "";
    SDL_SetWindowTitle(window->sdl, s->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size)
{
    WindowState* s = StateOf(window);
    if (!s || !text || size <= 0)
        return 0;
    size_t n = s->title.size();
    // Leaves room for the terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(text, s->title.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

// The window and range filters are ignored. Without PM_REMOVE the same message is returned on the
// next call.
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT remove)
{
    Layer& l = L();
    PumpEvents();
    if (!l.queue.empty()) {
        if (message)
            *message = l.queue.front();
        if (remove & PM_REMOVE)
            l.queue.pop_front();
        return TRUE;
    }
    if (l.quitPending) {
        if (message) {
            *message = MSG{};
            message->message = WM_QUIT;
            message->wParam = static_cast<WPARAM>(l.quitCode);
            message->time = NowMs();
        }
        if (remove & PM_REMOVE)
            l.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message)
        return FALSE;
    UINT m = message->message;
    // No WM_CHAR is generated; the result only says whether the message was a key message.
    return (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message)
        return 0;
    // Messages still queued for a window destroyed since are dropped and return 0.
    WindowState* s = StateOf(message->hwnd);
    if (!s || s->destroyed)
        return 0;
    return s->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode)
{
    // Nothing is queued; the quit is reported after every message posted before or after it.
    L().quitPending = true;
    L().quitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return FALSE;
    Post(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowState* s = StateOf(window);
    if (!s || s->destroyed)
        return 0;
    return s->proc(window, message, wParam, lParam);
}

short GetAsyncKeyState(int virtualKey)
{
    // Virtual keys are bytes; anything outside 0 to 255 reads as up.
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    Layer& l = L();
    PumpEvents();
    bool down = false;
    // The X keymap is 32 bytes, one bit per keycode: keycode 38 is bit 6 of byte 4.
    if (Display* d = KeyStateDisplay()) {
        char keys[32];
        XQueryKeymap(d, keys);
        unsigned long syms[2];
        // A virtual key can stand for up to two keys (as left and right variants), and either one
        // down counts.
        int n = platform::KeySymsOfVirtualKey(virtualKey, syms);
        for (int i = 0; i < n; ++i) {
            KeyCode code = XKeysymToKeycode(d, syms[i]);
            if (code != 0 && (keys[code >> 3] & (1 << (code & 7))))
                down = true;
        }
    } else if (l.videoReady) {
        int numKeys = 0;
        const Uint8* state = SDL_GetKeyboardState(&numKeys);
        int sdlKeys[2];
        int n = platform::SdlKeysOfVirtualKey(virtualKey, sdlKeys);
        for (int i = 0; i < n; ++i) {
            SDL_Scancode sc = SDL_GetScancodeFromKey(sdlKeys[i]);
            // Scancodes SDL cannot place, or beyond its state array, are skipped.
            if (sc > SDL_SCANCODE_UNKNOWN && sc < numKeys && state[sc])
                down = true;
        }
    }
    // Only the high bit is ever set; the low "pressed since last call" bit stays clear.
    return down ? static_cast<short>(0x8000) : 0;
}

HWND SetCapture(HWND window)
{
    Layer& l = L();
    HWND previous = l.capture;
    // A window that is not live leaves the capture as it was, but the previous capture is still
    // returned.
    if (IsWindow(window)) {
        l.capture = window;
        SDL_CaptureMouse(SDL_TRUE);
    }
    return previous;
}

BOOL ReleaseCapture()
{
    Layer& l = L();
    // SDL capture is turned off only when a window held it; the call always succeeds.
    if (l.capture)
        SDL_CaptureMouse(SDL_FALSE);
    l.capture = nullptr;
    return TRUE;
}

HWND GetCapture()
{
    return L().capture;
}

BOOL AllocConsole()
{
    return TRUE;
}

HWND GetConsoleWindow()
{
    return nullptr;
}

BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT)
{
    return FALSE;
}
