// Starts a program and reports how long it takes until its window shows a drawn page, and until
// the page is complete, then the memory of all its processes once it has settled.
//   paint_probe <settle-seconds> <program> [args...]
// Prints "paint_ms N", "complete_ms N", "processes N", "rss_kib N" and "pss_kib N", then ends
// the program. "Drawn" means the middle of the screen holds many distinct colours (text,
// pictures), which a blank or single-colour window never does; "complete" is the first moment
// the screen holds what it still holds at the end of the settling time.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>

namespace {

int distinct_colours(Display* display, int x, int y, int width, int height) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::unordered_set<unsigned long> seen;
    for (int row = 0; row < height; row += 4)
        for (int column = 0; column < width; column += 4)
            seen.insert(XGetPixel(image, column, row));
    XDestroyImage(image);
    return static_cast<int>(seen.size());
}

long field_kib(const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: paint_probe <settle-seconds> <program> [args...]\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "paint_probe: cannot open the display\n";
        return 1;
    }
    // The pointer waits in the screen's corner, outside the window: left in the middle, it hovers
    // over whatever the page draws there, and the hover's highlight came as a change of its own.
    const Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, DefaultScreen(display)) - 1,
                 DisplayHeight(display, DefaultScreen(display)) - 1);
    XSync(display, False);
    // Below any toolbar, away from the edges.
    const auto colours = [&] { return distinct_colours(display, 100, 120, 900, 520); };
    const int baseline = colours();

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);  // the program and its helper processes form one group
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    setpgid(child, child);

    double paint_ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (colours() >= baseline + 12) {
            paint_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Watched until the settling time is over; the screen is complete from the last change on.
    const auto settle_end =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[1]));
    double complete_ms = paint_ms;
    for (int last = colours(); paint_ms >= 0 && std::chrono::steady_clock::now() < settle_end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = colours();
        if (now != last)
            complete_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        last = now;
    }
    std::printf("paint_ms %.0f\ncomplete_ms %.0f\n", paint_ms, complete_ms);

    long rss = 0, pss = 0, processes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (getpgid(std::stoi(pid)) != child) continue;
        ++processes;
        rss += field_kib(entry.path() / "smaps_rollup", "Rss");
        pss += field_kib(entry.path() / "smaps_rollup", "Pss");
    }
    std::printf("processes %ld\nrss_kib %ld\npss_kib %ld\n", processes, rss, pss);
    std::fflush(stdout);
    kill(-child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return paint_ms < 0 ? 1 : 0;
}
