// Helpers of the quick-look tests: programs on the PATH, reading pictures
// back, and the index page checked by a real HTML parser.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pk_run.h"

namespace lookfix {

// Full path of a program on the PATH, or empty.
inline std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path p = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

// A PNG read back as RGB pixels.
class Picture {
public:
    explicit Picture(const std::filesystem::path& png)
        : s_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Picture() { cairo_surface_destroy(s_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s_); }
    int height() const { return cairo_image_surface_get_height(s_); }
    unsigned rgb(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_);
        unsigned v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xffffff;
    }
    // Rows [y0, y1) of column x that hold the colour.
    int count(int x, int y0, int y1, unsigned colour) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += rgb(x, y) == colour;
        return n;
    }
    // The highest row of [y0, y1) in column x with the colour, or y1.
    int top(int x, int y0, int y1, unsigned colour) const {
        for (int y = y0; y < y1; ++y)
            if (rgb(x, y) == colour) return y;
        return y1;
    }

private:
    cairo_surface_t* s_;
};

// The rows of the page's tables as the HTML parser saw them: the table's
// class, then the cells; and every fault it found.
struct IndexCheck {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> faults;
    int refs = 0;
    std::vector<std::vector<std::string>> table(const std::string& cls) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : rows)
            if (!r.empty() && r[0] == cls) out.emplace_back(r.begin() + 1, r.end());
        return out;
    }
};

inline IndexCheck check_index(const std::string& python, const std::filesystem::path& html) {
    const auto r =
        pkrun::run(python, {std::string(TEST_SOURCE_DIR) + "/campaign/check_index.py", html.string()},
                   html.parent_path());
    IndexCheck c;
    std::stringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::stringstream cs(line);
        std::string cell;
        while (std::getline(cs, cell, '\t')) cells.push_back(cell);
        if (cells.empty()) continue;
        if (cells[0] == "FAULT")
            c.faults.push_back(line);
        else if (cells[0] == "refs")
            c.refs = std::stoi(cells.at(1));
        else
            c.rows.push_back(cells);
    }
    if (r.status != 0 && c.faults.empty())
        c.faults.push_back("check_index.py ended with " + std::to_string(r.status));
    return c;
}

}  // namespace lookfix
