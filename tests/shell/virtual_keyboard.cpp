// A keyboard for end-to-end runs on a Wayland compositor: one virtual
// keyboard (the compositor's virtual-keyboard protocol) with a full US keymap
// for its whole life, driven through standard input one line at a time:
//
//   down NAME     press the key with the keysym NAME (Escape, F5, space, s)
//   up NAME       release it
//
// Each line is answered on standard output with "ok" once the compositor has
// the event, or with "error: ..." (an unknown key). "ready" comes first, once
// the keyboard exists. The keyboard lives until standard input ends.
//
// A keyboard that stays and names its layout: one made per key press (as
// wtype makes) appears to SDL's Wayland code as a new keyboard with a keymap
// of a few keys and no layout name, which it did not survive here.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The two interfaces of the protocol (virtual-keyboard-unstable-v1), written
// out as wayland-scanner would.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};
extern const wl_interface kVirtualKeyboard;
const wl_interface* const kCreateTypes[] = {&wl_seat_interface, &kVirtualKeyboard};

const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(kNoTypes)},
    {"key", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"modifiers", "uuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};

const wl_message kManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(kCreateTypes)},
};
const wl_interface kManager = {"zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

enum : uint32_t { kKeymap = 0, kKey = 1, kModifiers = 2, kDestroy = 3 };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, kManager.name) == 0 && !g->manager)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

uint32_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The keycode (evdev) whose first level gives the keysym, or -1.
int KeyOf(xkb_keymap* keymap, xkb_keysym_t sym)
{
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < n; ++i)
            if (syms[i] == sym && code >= 8)
                return static_cast<int>(code - 8);
    }
    return -1;
}

int Run()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::printf("error: no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.manager) {
        std::printf("error: the compositor offers no %s\n", g.seat ? "virtual keyboard" : "seat");
        return 1;
    }

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap) {
        std::printf("error: no US keymap (xkb-data)\n");
        return 1;
    }
    xkb_state* state = xkb_state_new(keymap);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::printf("error: cannot hand over the keymap\n");
        return 1;
    }
    std::free(text);

    auto* keyboard = wl_proxy_marshal_constructor(g.manager, 0, &kVirtualKeyboard, g.seat, nullptr);
    wl_proxy_marshal(keyboard, kKeymap, uint32_t{WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1}, fd, static_cast<uint32_t>(size));
    close(fd);
    if (wl_display_roundtrip(display) < 0) {
        std::printf("error: the compositor refused the keyboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        const bool down = line.rfind("down ", 0) == 0;
        const bool up = line.rfind("up ", 0) == 0;
        const std::string name = line.substr(down ? 5 : up ? 3 : 0);
        const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        const int key = sym == XKB_KEY_NoSymbol ? -1 : KeyOf(keymap, sym);
        if ((!down && !up) || key < 0) {
            std::printf("error: %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        wl_proxy_marshal(keyboard, kKey, NowMs(), static_cast<uint32_t>(key), uint32_t{down ? 1u : 0u});
        xkb_state_update_key(state, static_cast<xkb_keycode_t>(key + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP);
        wl_proxy_marshal(keyboard, kModifiers, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                         xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                         xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                         xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        if (wl_display_roundtrip(display) < 0) {
            std::printf("error: the compositor went away\n");
            status = 1;
            break;
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }

    wl_proxy_marshal(keyboard, kDestroy);
    wl_proxy_destroy(keyboard);
    wl_proxy_destroy(g.manager);
    wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return status;
}

}  // namespace

int main()
{
    return Run();
}
