// Points, sizes and rectangles in pixels, as the window, the view and the picture output share
// them. Rectangles are x, y, width, height.
#pragma once

namespace lumo {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace lumo
