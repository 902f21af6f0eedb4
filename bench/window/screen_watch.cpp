// Times what a user sees: fakes input (XTest) and watches the screen until
// it settles, reporting when it first changed and when it last changed.
// Driven by commands on standard input, one per line; times in ms:
//
//   press X Y | move X Y | release X Y   pointer at root point (X, Y), button 1
//   key KEYSYM_CODE                      press and release one key code
//   resize WINDOW W H                    asks the window manager for a new size
//   region X Y W H                       the root area watched from now on
//   mark                                 the reference picture of the region now
//   watch LABEL QUIET TIMEOUT            after the last input: the region's
//                                        changes until none for QUIET ms
//   markrow ROW X0 X1                    the reference of root row ROW, [X0, X1)
//   differs LABEL TIMEOUT                after the last input: until more than
//                                        half of that row differs from it
//   locate X Y W H                       prints "L T R B", the picture shown
//                                        in the window's client area X Y W H
//                                        (letterboxed left and right, the
//                                        height filled)
//   sleep MS
//
// "watch" prints "LABEL first_ms last_ms changes"; "differs" prints
// "LABEL ms". Times count from the moment the server has taken the input
// (a round trip after the fake event). The region is sampled as 24 evenly
// spread rows, enough to see any frame of a picture change.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TScreen {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    int X = 0, Y = 0, W = 0, H = 0;
    std::vector<uint8_t> Mark;
    TClock::time_point Input = TClock::now();
};

double Since(TClock::time_point t) { return std::chrono::duration<double, std::milli>(TClock::now() - t).count(); }

void Sync(TScreen& s)
{
    std::free(xcb_get_input_focus_reply(s.Connection, xcb_get_input_focus(s.Connection), nullptr));
}

void Fake(TScreen& s, uint8_t type, uint8_t detail, int x, int y)
{
    xcb_test_fake_input(s.Connection, type, detail, XCB_CURRENT_TIME, s.Root, int16_t(x), int16_t(y), 0);
    Sync(s);
    s.Input = TClock::now();
}

// One row of the root window, as the server's bytes.
std::vector<uint8_t> Row(TScreen& s, int y, int x0, int x1)
{
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(s.Connection,
                            xcb_get_image(s.Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.Root, int16_t(x0), int16_t(y),
                                          uint16_t(x1 - x0), 1, ~0u),
                            nullptr),
        &std::free);
    if (!reply) return {};
    const uint8_t* data = xcb_get_image_data(reply.get());
    return std::vector<uint8_t>(data, data + xcb_get_image_data_length(reply.get()));
}

// The sampled rows of the region, requested together, concatenated.
std::vector<uint8_t> Sample(TScreen& s)
{
    constexpr int kRows = 24;
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int i = 0; i < kRows; ++i) {
        const int y = s.Y + (2 * i + 1) * s.H / (2 * kRows);
        cookies.push_back(xcb_get_image(s.Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.Root, int16_t(s.X), int16_t(y),
                                        uint16_t(s.W), 1, ~0u));
    }
    std::vector<uint8_t> all;
    for (const xcb_get_image_cookie_t& cookie : cookies) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(s.Connection, cookie, nullptr), &std::free);
        if (!reply) continue;
        const uint8_t* data = xcb_get_image_data(reply.get());
        all.insert(all.end(), data, data + xcb_get_image_data_length(reply.get()));
    }
    return all;
}

void Watch(TScreen& s, const std::string& label, double quiet, double timeout)
{
    std::vector<uint8_t> last = s.Mark.empty() ? Sample(s) : s.Mark;
    double first = -1, changed = -1;
    int changes = 0;
    for (;;) {
        std::vector<uint8_t> now = Sample(s);
        const double t = Since(s.Input);
        if (now != last) {
            if (first < 0) first = t;
            changed = t;
            ++changes;
            last = std::move(now);
        }
        if (t - std::max(changed, 0.0) > quiet || t > timeout) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    s.Mark = last;
    std::printf("%s %.1f %.1f %d\n", label.c_str(), first, changed, changes);
    std::fflush(stdout);
}

struct TRowMark {
    int Row = 0, X0 = 0, X1 = 0;
    std::vector<uint8_t> Bytes;
};

void Differs(TScreen& s, const std::string& label, const TRowMark& mark, double timeout)
{
    const std::vector<uint8_t>& before = mark.Bytes;
    const int row = mark.Row, x0 = mark.X0, x1 = mark.X1;
    for (;;) {
        const std::vector<uint8_t> now = Row(s, row, x0, x1);
        const double t = Since(s.Input);
        int differing = 0;
        for (std::size_t i = 0; i + 3 < now.size() && i + 3 < before.size(); i += 4)
            differing += std::memcmp(&now[i], &before[i], 3) != 0;
        if (2 * differing > x1 - x0 || t > timeout) {
            std::printf("%s %.1f\n", label.c_str(), t);
            std::fflush(stdout);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

uint32_t Pixel(const std::vector<uint8_t>& row, int i)
{
    uint32_t p = 0;
    std::memcpy(&p, &row[std::size_t(i) * 4], 3);
    return p;
}

// The bars beside the picture have the panel's colour: the picture spans
// from the first pixel of another colour to the last on the middle row, and
// the panel from the bar's top to its bottom.
void Locate(TScreen& s, int x, int y, int w, int h)
{
    const int middle = y + h / 2;
    const std::vector<uint8_t> row = Row(s, middle, x, x + w);
    const int start = w / 100 + 8;
    const uint32_t bar = Pixel(row, start);
    int left = start, right = w - 1 - start;
    while (left < w && Pixel(row, left) == bar) ++left;
    while (right > left && Pixel(row, right) == bar) --right;
    const auto barAt = [&](int yy) {
        const std::vector<uint8_t> p = Row(s, yy, x + start, x + start + 1);
        return !p.empty() && Pixel(p, 0) == bar;
    };
    int top = middle, bottom = middle;
    while (top > y && barAt(top - 1)) --top;
    while (bottom < y + h - 1 && barAt(bottom + 1)) ++bottom;
    std::printf("%d %d %d %d\n", x + left, top, x + right + 1, bottom + 1);
    std::fflush(stdout);
}

}  // namespace

int main()
{
    TScreen s;
    int screenNumber = 0;
    s.Connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(s.Connection)) {
        std::fprintf(stderr, "screen_watch: no X display\n");
        return 1;
    }
    s.Root = xcb_setup_roots_iterator(xcb_get_setup(s.Connection)).data->root;
    TRowMark rowMark;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "press" || command == "move" || command == "release") {
            int x = 0, y = 0;
            in >> x >> y;
            Fake(s, XCB_MOTION_NOTIFY, 0, x, y);
            if (command == "press") Fake(s, XCB_BUTTON_PRESS, 1, x, y);
            if (command == "release") Fake(s, XCB_BUTTON_RELEASE, 1, x, y);
        } else if (command == "key") {
            int code = 0;
            in >> code;
            Fake(s, XCB_KEY_PRESS, uint8_t(code), 0, 0);
            Fake(s, XCB_KEY_RELEASE, uint8_t(code), 0, 0);
        } else if (command == "resize") {
            uint32_t window = 0, size[2] = {0, 0};
            in >> window >> size[0] >> size[1];
            xcb_configure_window(s.Connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            Sync(s);
            s.Input = TClock::now();
        } else if (command == "region") {
            in >> s.X >> s.Y >> s.W >> s.H;
            s.Mark.clear();
        } else if (command == "mark") {
            s.Mark = Sample(s);
        } else if (command == "watch") {
            std::string label;
            double quiet = 500, timeout = 5000;
            in >> label >> quiet >> timeout;
            Watch(s, label, quiet, timeout);
        } else if (command == "markrow") {
            in >> rowMark.Row >> rowMark.X0 >> rowMark.X1;
            rowMark.Bytes = Row(s, rowMark.Row, rowMark.X0, rowMark.X1);
        } else if (command == "differs") {
            std::string label;
            double timeout = 10000;
            in >> label >> timeout;
            Differs(s, label, rowMark, timeout);
        } else if (command == "locate") {
            int x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            Locate(s, x, y, w, h);
        } else if (command == "sleep") {
            int ms = 0;
            in >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
    xcb_disconnect(s.Connection);
    return 0;
}
