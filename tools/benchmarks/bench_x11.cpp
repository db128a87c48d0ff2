// quorvane-bench-x11: the X side of the footprint benchmark (scripts/bench-footprint.sh), which
// must click a tray icon and see a window appear and draw with nobody at the screen.
//
//   quorvane-bench-x11 tray          wait until a tray host holds the system tray selection
//   quorvane-bench-x11 icon PID      wait until PID's tray icon sits in the tray host
//   quorvane-bench-x11 window PID    wait until PID shows a top-level window
//   quorvane-bench-x11 open PID      click PID's tray icon, wait until a top-level window of PID
//                                    is mapped and has drawn, and print the milliseconds from the
//                                    click to each: "MAPPED FIRST-FRAME"
//   quorvane-bench-x11 close PID     click PID's tray icon while it shows a window, and wait until
//                                    that window is gone
//
// A window belongs to a process by its _NET_WM_PID, which Qt sets on every window it makes. The
// click is a pointer click through XTest, which the server handles as a real one. The first
// frame is the first drawing the server reports through DAMAGE on the new window: Qt Quick's
// software backend renders the scene into an image and puts the image on the window, so that
// is the moment the panel can first be seen. Both times are taken as the server's reports
// arrive, which can be together when the app maps and draws in one go. Each wait gives up
// after 20 seconds.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto waitLimit = std::chrono::seconds(20);
constexpr auto pollInterval = std::chrono::milliseconds(20);

// xcb hands out replies and events that the caller frees.
template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Owned<T> owned(T *pointer)
{
    return Owned<T>(pointer, &std::free);
}

struct Display
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    int screen = 0;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(const Display &display, const std::string &name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        display.connection, xcb_intern_atom(display.connection, 0, uint16_t(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> windowPid(const Display &display, xcb_window_t window)
{
    const auto reply = owned(xcb_get_property_reply(
        display.connection, xcb_get_property(display.connection, 0, window, display.pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return pid;
}

bool isViewable(const Display &display, xcb_window_t window)
{
    const auto reply = owned(xcb_get_window_attributes_reply(
        display.connection, xcb_get_window_attributes(display.connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> childrenOf(const Display &display, xcb_window_t window)
{
    const auto reply =
        owned(xcb_query_tree_reply(display.connection, xcb_query_tree(display.connection, window), nullptr));
    if (!reply)
        return {};
    const xcb_window_t *first = xcb_query_tree_children(reply.get());
    return {first, first + xcb_query_tree_children_length(reply.get())};
}

struct Windows
{
    std::vector<xcb_window_t> topLevel;
    std::vector<xcb_window_t> embedded;
};

// The process's windows, shown or not: its top-level ones are the root's children, its tray
// icon lies deeper, inside the tray host's windows.
Windows windowsOf(const Display &display, uint32_t pid)
{
    Windows found;
    std::vector<std::pair<xcb_window_t, bool>> pending;
    for (const xcb_window_t child : childrenOf(display, display.root))
        pending.emplace_back(child, true);
    while (!pending.empty()) {
        const auto [window, topLevel] = pending.back();
        pending.pop_back();
        if (windowPid(display, window) == pid)
            (topLevel ? found.topLevel : found.embedded).push_back(window);
        for (const xcb_window_t child : childrenOf(display, window))
            pending.emplace_back(child, false);
    }
    return found;
}

std::vector<xcb_window_t> viewable(const Display &display, const std::vector<xcb_window_t> &windows)
{
    std::vector<xcb_window_t> shown;
    for (const xcb_window_t window : windows) {
        if (isViewable(display, window))
            shown.push_back(window);
    }
    return shown;
}

std::optional<xcb_window_t> trayIcon(const Display &display, uint32_t pid)
{
    const std::vector<xcb_window_t> icons = viewable(display, windowsOf(display, pid).embedded);
    if (icons.empty())
        return std::nullopt;
    return icons.front();
}

bool trayHostPresent(const Display &display)
{
    const xcb_atom_t selection = internAtom(display, "_NET_SYSTEM_TRAY_S" + std::to_string(display.screen));
    const auto reply = owned(xcb_get_selection_owner_reply(
        display.connection, xcb_get_selection_owner(display.connection, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

template <typename Condition>
bool waitFor(Condition condition)
{
    const Clock::time_point deadline = Clock::now() + waitLimit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

// The next event, or none once the deadline has passed.
Owned<xcb_generic_event_t> nextEvent(const Display &display, Clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t *event = xcb_poll_for_event(display.connection))
            return owned(event);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(display.connection))
            return owned<xcb_generic_event_t>(nullptr);
        pollfd descriptor{xcb_get_file_descriptor(display.connection), POLLIN, 0};
        poll(&descriptor, 1, int(left));
    }
}

void watchRootChildren(const Display &display)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.connection, display.root, XCB_CW_EVENT_MASK, &mask);
}

// Presses and releases the first button on the middle of the window, and returns when the
// press was sent. The pointer then moves to the screen's bottom left corner, where nothing is,
// as a user's hand moves on: resting on the icon it would bring up the icon's tooltip, one more
// window of the process.
Clock::time_point click(const Display &display, xcb_window_t window)
{
    const auto geometry =
        owned(xcb_get_geometry_reply(display.connection, xcb_get_geometry(display.connection, window), nullptr));
    const auto onRoot = owned(xcb_translate_coordinates_reply(
        display.connection,
        xcb_translate_coordinates(display.connection, window, display.root, int16_t(geometry ? geometry->width / 2 : 0),
                                  int16_t(geometry ? geometry->height / 2 : 0)),
        nullptr));
    if (!onRoot)
        return Clock::now();
    xcb_test_fake_input(display.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display.root, onRoot->dst_x,
                        onRoot->dst_y, 0);
    // The pointer is on the icon before the clock starts.
    free(xcb_get_input_focus_reply(display.connection, xcb_get_input_focus(display.connection), nullptr));
    const Clock::time_point pressed = Clock::now();
    xcb_test_fake_input(display.connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(display.connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const auto screen =
        owned(xcb_get_geometry_reply(display.connection, xcb_get_geometry(display.connection, display.root), nullptr));
    xcb_test_fake_input(display.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display.root, 0,
                        int16_t(screen ? screen->height - 1 : 0), 0);
    xcb_flush(display.connection);
    return pressed;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "quorvane-bench-x11: %s\n", message.c_str());
    return 1;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int openWindow(const Display &display, uint32_t pid)
{
    const std::optional<xcb_window_t> icon = trayIcon(display, pid);
    if (!icon)
        return fail("process " + std::to_string(pid) + " has no tray icon");
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(display.connection, &xcb_damage_id);
    if (!damage || !damage->present)
        return fail("the display has no DAMAGE extension");
    free(xcb_damage_query_version_reply(display.connection, xcb_damage_query_version(display.connection, 1, 1),
                                        nullptr));

    // Damage is watched on every top-level window made after the click, before it can draw, as
    // its owner is only known once it sets its properties; and on the process's windows made
    // earlier, which a panel kept hidden between openings is.
    const auto watchDamage = [&](xcb_window_t window) {
        xcb_damage_create(display.connection, xcb_generate_id(display.connection), window,
                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    };
    watchRootChildren(display);
    for (const xcb_window_t window : windowsOf(display, pid).topLevel)
        watchDamage(window);

    const Clock::time_point clicked = click(display, *icon);
    const Clock::time_point deadline = clicked + waitLimit;
    std::optional<xcb_window_t> shown;
    double mappedAfter = 0;
    while (const auto event = nextEvent(display, deadline)) {
        const double arrivedAfter = millisecondsSince(clicked);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event.get());
            if (created->parent == display.root)
                watchDamage(created->window);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
            if (!shown && mapped->event == display.root && windowPid(display, mapped->window) == pid) {
                mappedAfter = arrivedAfter;
                shown = mapped->window;
            }
        } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
            const auto *drawn = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
            if (shown && drawn->drawable == *shown) {
                std::printf("%.1f %.1f\n", mappedAfter, arrivedAfter);
                return 0;
            }
        }
    }
    return fail(shown ? "the window did not draw" : "no window of process " + std::to_string(pid) + " was mapped");
}

int closeWindow(const Display &display, uint32_t pid)
{
    const std::optional<xcb_window_t> icon = trayIcon(display, pid);
    if (!icon)
        return fail("process " + std::to_string(pid) + " has no tray icon");
    const std::vector<xcb_window_t> shown = viewable(display, windowsOf(display, pid).topLevel);
    if (shown.empty())
        return fail("process " + std::to_string(pid) + " shows no window");
    std::set<xcb_window_t> open(shown.begin(), shown.end());
    watchRootChildren(display);
    const Clock::time_point deadline = click(display, *icon) + waitLimit;
    while (const auto event = nextEvent(display, deadline)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_UNMAP_NOTIFY)
            open.erase(reinterpret_cast<const xcb_unmap_notify_event_t *>(event.get())->window);
        else if (type == XCB_DESTROY_NOTIFY)
            open.erase(reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get())->window);
        if (open.empty())
            return 0;
    }
    return fail("the window of process " + std::to_string(pid) + " stayed");
}

int usage()
{
    std::fputs("usage: quorvane-bench-x11 tray | icon PID | window PID | open PID | close PID\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::optional<uint32_t> pid;
    if (argc == 3) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(argv[2], &end, 10);
        if (*argv[2] != '\0' && *end == '\0' && value > 0 && value <= UINT32_MAX)
            pid = uint32_t(value);
    }
    if ((command == "tray") != (argc == 2) || (argc == 3 && !pid) || argc > 3)
        return usage();

    Display display;
    display.connection = xcb_connect(nullptr, &display.screen);
    if (xcb_connection_has_error(display.connection))
        return fail("cannot open the display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < display.screen; ++i)
        xcb_screen_next(&screens);
    display.root = screens.data->root;
    display.pidAtom = internAtom(display, "_NET_WM_PID");

    const int status = [&] {
        if (command == "tray")
            return waitFor([&] { return trayHostPresent(display); }) ? 0 : fail("no tray host appeared");
        if (command == "icon")
            return waitFor([&] { return trayIcon(display, *pid).has_value(); }) ? 0 : fail("no tray icon appeared");
        if (command == "window")
            return waitFor([&] { return !viewable(display, windowsOf(display, *pid).topLevel).empty(); })
                ? 0
                : fail("no window appeared");
        if (command == "open")
            return openWindow(display, *pid);
        if (command == "close")
            return closeWindow(display, *pid);
        return usage();
    }();
    xcb_disconnect(display.connection);
    return status;
}
