// The quick-look folder, held open by a directory descriptor for the whole
// run, and the writing of the pictures and the page into it.
//
// Links: the folders above the quick-look folder are the user's (a path
// given with -o may lead through links the user made) and are followed.
// The quick-look folder itself is made and entered without following a
// link (O_NOFOLLOW): a symbolic link in its place is refused.  Every file
// is then written relative to the held descriptor, so that a rename or a
// link planted along the path during the run cannot redirect a write.
//
// Replacing a file of an earlier run: each file is written under a fresh
// temporary name in the folder (made with O_EXCL | O_NOFOLLOW) and renamed
// over its own name when it is complete.  A rename replaces whatever stands
// at the name rather than writing through it (a hard link to a file
// elsewhere keeps that file's content), and a browser reading the page
// never sees half a file.  A symbolic link standing at the name is refused
// and left as it is: someone put it there, and the run says so.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace look {

// Where the bytes of one file go: false when they could not be written.
using ByteSink = std::function<bool(const unsigned char* bytes, size_t n)>;

class QuicklookFolder {
public:
    // Opens the folder at path, made (mode 0777 less the umask) when
    // missing, its parent folders too.  Nothing (why says what was wrong,
    // naming the path) when it cannot be made or opened, or is a link.
    static std::optional<QuicklookFolder> open(const std::filesystem::path& path, std::string& why);

    QuicklookFolder(QuicklookFolder&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_) { o.fd_ = -1; }
    QuicklookFolder& operator=(QuicklookFolder&&) = delete;
    QuicklookFolder(const QuicklookFolder&) = delete;
    QuicklookFolder& operator=(const QuicklookFolder&) = delete;
    ~QuicklookFolder();

    const std::filesystem::path& path() const { return path_; }

    // Writes the file `name` (a plain file name) with the bytes that fill
    // hands to its sink; fill returns false when it failed.  The file
    // appears whole or not at all.  False (why names the file and the
    // reason) when it could not be written.  Safe to call on several
    // threads at once.
    bool write(const std::string& name, const std::function<bool(const ByteSink&)>& fill,
               std::string& why) const;

private:
    QuicklookFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace look
