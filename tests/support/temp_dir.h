// A fresh temporary directory for a test, removed with its content at scope
// end, and the reading of a whole file.
//
//     pkrun::TempDir dir;                     // throws if none can be made
//     dir.write("in.dat", "bytes");
//     EXPECT_EQ(dir.read("out.dat"), "...");
//     EXPECT_EQ(pkrun::read_file(dir.path() / "x.pkl"), "...");
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pkrun {

// Every byte of a file; throws if it cannot be opened, so that a missing
// file fails the test with its name rather than reading as empty.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "pktest.XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    // Writes (creates or replaces) a file with exactly these bytes.
    void write(const std::string& name, std::string_view content) const {
        std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!f) throw std::runtime_error("cannot write " + file(name).string());
    }
    std::string read(const std::string& name) const { return read_file(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    void remove(const std::string& name) const { std::filesystem::remove(file(name)); }

    // Names of the entries of the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace pkrun
