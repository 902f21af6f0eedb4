// Asks a window's program something every interval and times the answer:
// the window manager's ping (_NET_WM_PING), which a Qt program answers on
// its GUI thread, between two events. A long answer is a stall of that
// thread, as the user feels it: no paint, no menu, no key.
//
//   window_ping WINDOW_ID [INTERVAL_MS]
//
// Prints one line per ping, "<wall-clock ms since the epoch> <round trip ms>"
// (wall clock, so a driver script can place it among its own marks), until
// it is stopped (SIGTERM, SIGINT): a ping still unanswered then is printed
// with the time it has waited, so a window that never answers again shows.
#include <poll.h>
#include <xcb/xcb.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

volatile std::sig_atomic_t gStop = 0;

void Stop(int) { gStop = 1; }

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_ping WINDOW_ID [INTERVAL_MS]\n");
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int interval = argc > 2 ? std::atoi(argv[2]) : 50;
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window_ping: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    // The answer goes to the root window for those selecting its structure
    // (Qt 6) or substructure (other toolkits) notifications.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    for (uint32_t serial = 1; !gStop; ++serial) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = serial;  // the timestamp field, echoed back
        event.data.data32[2] = window;
        const auto wallClock = std::chrono::system_clock::now().time_since_epoch();
        const auto sent = std::chrono::steady_clock::now();
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        for (bool answered = false; !answered;) {
            if (gStop) {
                std::printf("%.0f %.1f\n", Milliseconds(wallClock),
                            Milliseconds(std::chrono::steady_clock::now() - sent));
                return 0;
            }
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> reply(xcb_poll_for_event(connection),
                                                                             &std::free);
            if (!reply) {
                if (xcb_connection_has_error(connection)) return 0;  // the display went away
                pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
                poll(&wait, 1, 10);
                continue;
            }
            if ((reply->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(reply.get());
            answered = answer->type == protocols && answer->data.data32[0] == ping && answer->data.data32[1] == serial;
        }
        const auto answered = std::chrono::steady_clock::now();
        std::printf("%.0f %.1f\n", Milliseconds(wallClock), Milliseconds(answered - sent));
        std::fflush(stdout);
        const auto next = sent + std::chrono::milliseconds(interval);
        if (next > answered) std::this_thread::sleep_until(next);
    }
    return 0;
}
