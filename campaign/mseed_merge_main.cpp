// pk_mseed_merge: the staged miniSEED archives of several pk_sac runs (the
// jobs of one pk_campaign) joined into one archive, in an order that does
// not depend on which run ended first.
//
//   pk_mseed_merge ARCHIVE STAGED_ROOT...
//
// Each STAGED_ROOT in the order given, the files below it sorted by name in
// each folder, the records of a file in file order: their samples go into
// ARCHIVE through the archive's channel writer with the record's codes,
// sample rate and record length, so the rules of pk_sac --mseed hold here
// too: samples a day file already holds are passed over (merging again adds
// nothing), other samples at a time the day file holds are refused.
// Nothing below a STAGED_ROOT is reached through a symbolic link: a link is
// named and left alone.  Exit status: 0 everything went in; 1 a staged file
// could not be read, was not whole miniSEED or a link was met; 2 bad command
// line; 22 writing the archive failed; 24 a day file held other samples.
#include <dirent.h>
#include <fcntl.h>
#include <libmseed.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fatal.h"
#include "mseed_archive.h"
#include "merge_command_line.h"

namespace {

constexpr int Exit_unreadable = 1;

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pk_mseed_merge ARCHIVE STAGED_ROOT...\n"
                 "  Adds the miniSEED day files below each STAGED_ROOT (written by\n"
                 "  pk_sac --mseed) to the archive ARCHIVE, in the order given.\n");
}

void say(const std::string& text) { std::fprintf(stderr, "pk_mseed_merge: %s\n", text.c_str()); }

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct Unpacked {
    MSRecord* msr = nullptr;
    ~Unpacked() { msr_free(&msr); }
};

class Merge {
public:
    explicit Merge(const pk::MseedArchive& archive) : archive_(archive) {}
    // Merges the tree below the folder `fd` (named `path`); false once the
    // archive could not be written (nothing more is tried then).
    bool tree(int fd, const std::string& path);
    int status() const { return status_; }
    void unreadable() { raise(Exit_unreadable); }

private:
    bool file(int fd, const std::string& path);
    bool record(const MSRecord& msr, const std::string& path);
    bool finish_writer();
    bool check(pk::MseedChannelWriter& w, bool ok);
    void raise(int code) { status_ = std::max(status_, code); }

    const pk::MseedArchive& archive_;
    std::unique_ptr<pk::MseedChannelWriter> writer_;
    pk::MseedCodes codes_;
    double rate_ = 0.0;
    int reclen_ = 0;
    int status_ = 0;
};

std::string errno_text(const std::string& path) { return path + ": " + std::strerror(errno); }

bool Merge::tree(int fd, const std::string& path) {
    const int listed = ::dup(fd);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (dir == nullptr) {
        if (listed >= 0) ::close(listed);
        say("cannot list " + errno_text(path));
        raise(Exit_unreadable);
        return true;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string at = path + "/" + name;
        Fd child(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (child.fd < 0 && errno == ELOOP) {
            say("not followed: " + at + " is a symbolic link");
        } else if (child.fd < 0 || ::fstat(child.fd, &st) != 0) {
            say("cannot open " + errno_text(at));
        } else if (S_ISDIR(st.st_mode)) {
            if (!tree(child.fd, at)) return false;
            continue;
        } else if (S_ISREG(st.st_mode)) {
            if (!file(child.fd, at)) return false;
            continue;
        } else {
            say("left alone: " + at + " is not a regular file or a folder");
        }
        raise(Exit_unreadable);
    }
    return true;
}

// The staged file is read whole (a day of one channel) and refused, before
// any of its samples goes in, unless it splits into whole records of
// integer samples.
bool Merge::file(int fd, const std::string& path) {
    std::string bytes;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            say("cannot read " + errno_text(path));
            raise(Exit_unreadable);
            return true;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    std::vector<std::unique_ptr<Unpacked>> records;
    for (size_t at = 0; at < bytes.size();) {
        const int left = static_cast<int>(std::min<size_t>(bytes.size() - at, 1 << 20));
        const int reclen = ms_detect(bytes.data() + at, left);
        auto u = std::make_unique<Unpacked>();
        if (reclen <= 0 || reclen > left ||
            msr_unpack(bytes.data() + at, reclen, &u->msr, 1, 0) != MS_NOERROR || u->msr->sampletype != 'i' ||
            u->msr->samprate <= 0.0 || u->msr->numsamples <= 0) {
            say("refused: " + path + " is not whole miniSEED of integer samples (at byte " +
                std::to_string(at) + ")");
            raise(Exit_unreadable);
            return true;
        }
        records.push_back(std::move(u));
        at += static_cast<size_t>(reclen);
    }
    for (const auto& u : records)
        if (!record(*u->msr, path)) return false;
    return finish_writer();
}

// One record's samples, through the writer of its codes, rate and length
// (a new writer whenever one of them changes).
bool Merge::record(const MSRecord& msr, const std::string& path) {
    const pk::MseedCodes codes{msr.network, msr.station, msr.location, msr.channel};
    if (!writer_ || codes != codes_ || msr.samprate != rate_ || msr.reclen != reclen_) {
        if (!finish_writer()) return false;
        if (const std::string problem = pk::mseed_codes_problem(codes); !problem.empty()) {
            say("refused: " + path + ": " + problem);
            raise(Exit_unreadable);
            return true;
        }
        if (msr.reclen != pk::MSEED_RECORD_LONG && msr.reclen != pk::MSEED_RECORD_SHORT) {
            say("refused: " + path + ": records of " + std::to_string(msr.reclen) + " bytes");
            raise(Exit_unreadable);
            return true;
        }
        codes_ = codes;
        rate_ = msr.samprate;
        reclen_ = msr.reclen;
        writer_ = std::make_unique<pk::MseedChannelWriter>(archive_, codes, rate_, reclen_);
    }
    const auto* first = static_cast<const int32_t*>(msr.datasamples);
    return check(*writer_,
                 writer_->add(msr.starttime, std::span(first, static_cast<size_t>(msr.numsamples))));
}

bool Merge::finish_writer() {
    if (!writer_) return true;
    const bool ok = check(*writer_, writer_->finish());
    writer_.reset();
    return ok;
}

bool Merge::check(pk::MseedChannelWriter& w, bool ok) {
    for (const pk::MseedRefusal& r : w.take_refusals()) {
        char at[64] = {};
        ms_hptime2isotimestr(r.at, at, 1);
        say("refused: " + r.path + " holds other samples of " + codes_.net + "." + codes_.sta + "." +
            codes_.loc + "." + codes_.chan + " at " + at + "; nothing more of them goes into that day file");
        raise(pk::Exit_name_clash);
    }
    if (ok) return true;
    say(w.error());
    raise(pk::Exit_write_error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    if (const auto status = pk::merge_command_line(argc, argv, "pk_mseed_merge", usage, names))
        return *status;
    std::string error;
    const auto archive = pk::MseedArchive::open(names[0], error);
    if (!archive) {
        say(error);
        return pk::Exit_write_error;
    }
    Merge merge(*archive);
    for (size_t i = 1; i < names.size(); ++i) {
        // The root is the caller's; below it nothing is followed.
        Fd root(::open(names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.fd < 0) {
            say("cannot open the staged archive " + errno_text(names[i]));
            merge.unreadable();
        } else if (!merge.tree(root.fd, names[i])) {
            break;
        }
    }
    return merge.status();
}
