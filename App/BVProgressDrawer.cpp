/*
 * Draws one self-overwriting progress line on standard error with the title, percent, bytes and
 * current path, cut to the terminal width. begin resets the state and draws at once, the setters
 * redraw at most every 100 ms, and end erases the line. Drawing and end do nothing while enabled_
 * is false.
 */
#include "App/BVProgressDrawer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "Foundation/FileSystem/QLFileSizer.h"

bool BVProgressDrawer::shouldDraw(bool noProgressOption) { return !noProgressOption && ::isatty(STDERR_FILENO); }

void BVProgressDrawer::begin(const std::string& title) {
    title_ = title;
    fraction_ = 0;
    bytes_ = 0;
    path_.clear();
    draw(true);
}

void BVProgressDrawer::setFraction(double fraction) {
    fraction_ = fraction;
    draw(false);
}

void BVProgressDrawer::setBytes(uint64_t bytes) {
    bytes_ = bytes;
    draw(false);
}

void BVProgressDrawer::setPath(const std::string& path) {
    path_ = path;
    draw(false);
}

void BVProgressDrawer::end() {
    if (!enabled_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void BVProgressDrawer::draw(bool force) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // Setters arriving within 100 ms of the last draw only store their value, and the next draw
    // shows it.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    winsize ws{};
    // Falls back to 80 columns when the ioctl cannot measure standard error or reports zero
    // columns.
    size_t width = (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) ? ws.ws_col : 80;
    std::string line = title_ + " " + std::to_string(int(fraction_ * 100)) + "% " +
                       QLFileSizer::nonLocalizedDisplayItemSizeFromSize(bytes_) + " ";
    if (line.size() < width) {
        std::string p = path_;
        // One column is kept free so the line stays short of the right edge. A path longer than
        // the room keeps its tail behind "...": with room 20, a 30-character path keeps its last
        // 17 characters.
        size_t room = width - line.size() - 1;
        if (p.size() > room) p = "..." + p.substr(p.size() - (room > 3 ? room - 3 : 0));
        line += p;
    }
    if (line.size() >= width) line.resize(width - 1);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}
