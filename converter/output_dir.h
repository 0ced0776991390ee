// The output folder, held open by a directory descriptor for the whole run.
//
// Every output file (main log and QC file, unit files, SAC files) is opened
// relative to that descriptor, and the date and time levels below it (-P1 to
// -P4) are made and entered one by one with openat (O_DIRECTORY |
// O_NOFOLLOW): a link planted where a level goes is never followed (the run
// stops naming it, status 20), and a rename of the output folder during the
// run cannot redirect any write, not even the reopen of a file closed to
// make room (file_budget): everything goes on landing in the one folder the
// run started with.  Should that folder be removed, the descriptor tells
// (no links left), and the run stops; should it be moved or replaced by
// another folder of the same name, the run converts to its end into the
// moved folder and then ends with status 10, naming where the files are.
#pragma once

#include <cstdio>
#include <string>

namespace pk {

// A directory descriptor (-1: none), closed at the end of its life unless
// it is only borrowed (the output folder's own descriptor, held all run).
class Dir_fd {
public:
    Dir_fd() = default;
    explicit Dir_fd(int fd) : fd_(fd) {}
    static Dir_fd borrowed(int fd) {
        Dir_fd d(fd);
        d.owned_ = false;
        return d;
    }
    Dir_fd(Dir_fd&& o) noexcept : fd_(o.fd_), owned_(o.owned_) { o.fd_ = -1; }
    Dir_fd& operator=(Dir_fd&& o) noexcept;
    Dir_fd(const Dir_fd&) = delete;
    Dir_fd& operator=(const Dir_fd&) = delete;
    ~Dir_fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool owned_ = true;
};

enum class Out_dir_state {
    in_place,  // DirOut still names the folder the run writes into
    moved,     // the folder was renamed, or another one now has its name
    removed,   // the folder the run writes into is no longer in any folder
};

// Opens DirOut as the run's output folder (a link given as the output path
// itself is followed: the user named it).  False when it is no folder.
bool Out_dir_open();
// Closes the descriptor (a new conversion in the same process opens the
// DirOut it is given).
void Out_dir_close();
// Where the output folder stands now.  Without a descriptor (DirOut could
// not be opened) the folder counts as in place.
Out_dir_state Out_dir_now();
// True when the output folder is held (DirOut could be opened as a folder).
bool Out_dir_held();
// Ends the run with status 10 when the output folder has been removed.
void Out_dir_removed_check();
// Ends the run with status 10 when the output folder has been removed, moved
// or replaced; called when everything is written.
void Out_dir_final_check();

// Descriptor of the folder `rel` below the output folder ("" for the folder
// itself, else levels each ending in "/", e.g. "2005_061/13/"), each level
// made (mode 0777) when missing and `make` is set, and entered without
// following a link: a link ends the run with status 20 and a message naming
// it.  None (errno set) when a level is missing or is no folder.
Dir_fd Out_levels(const std::string& rel, bool make);
// The path below DirOut split into its folder part (levels, "" or ending in
// "/") and its file name; false when path does not begin with DirOut.
bool Out_split(const std::string& path, std::string& rel_dir, std::string& name);
// fopen_pk of a file below the output folder, opened relative to its
// descriptor through Out_levels (nothing made); a path outside it is opened
// as it is.
FILE* Out_fopen(const std::string& path, const char* mode);
// True when anything (a link, even a dangling one, included) stands at the
// path below the output folder, looked up the same way.
bool Out_taken(const std::string& path);
// Removes the file at the path below the output folder (a file this run has
// just created).
void Out_remove(const std::string& path);

}  // namespace pk
