// Golden texts of the converter's tests: files under golden/ read byte for
// byte, with @NAME@ placeholders for what varies between runs (paths, the
// time stamp) filled in at test time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace golden {

using pkrun::read_file;

inline void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
}

// golden/<name> with every placeholder replaced.
inline std::string text(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& values = {}) {
    std::string t = read_file(std::filesystem::path(TEST_SOURCE_DIR) / "converter" / "golden" / name);
    for (const auto& [from, to] : values) replace_all(t, from, to);
    return t;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Everything written to f so far (f stays positioned at its end).
inline std::string contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
    std::fseek(f, 0, SEEK_END);
    return s;
}

// Everything fn writes into the stream it is given.
inline std::string written(const std::function<void(FILE*)>& fn) {
    char* buf = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&buf, &size);
    fn(fp);
    std::fclose(fp);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

}  // namespace golden
