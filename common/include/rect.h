// Rectangles and points in EMU (914400 per inch, 12700 per point).
#pragma once

namespace kiv {

template <typename T = long long>
struct Point {
    T x = 0;
    T y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

template <typename T = long long>
struct Rect {
    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A width and height pair, such as the pixel size of an image.
template <typename T>
struct rect_size {
    T width = 0;
    T height = 0;
    friend bool operator==(const rect_size&, const rect_size&) = default;
};

}  // namespace kiv
