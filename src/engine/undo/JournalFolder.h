#pragma once

#include "engine/format/PosixFile.h"

#include <string>
#include <vector>

// The undo journal's folder, opened once without following a link, and every file in it reached
// through that descriptor: a link planted in the folder, or a folder that is itself a link, never
// takes a write of the journal to a file outside it. Only regular files owned by the user count as
// the journal's files.
class JournalFolder
{
public:
    JournalFolder() = default;
    // The folder at path. Not open when it is missing (problem empty, errno ENOENT) or cannot be
    // used: a link, no folder, another user's; problem then says which.
    static JournalFolder open(const std::string &path, std::string &problem);
    // The same, made first (readable by the user only) when it is missing.
    static JournalFolder make(const std::string &path, std::string &problem);

    bool isOpen() const { return fd_.isOpen(); }
    int fd() const { return fd_.fd(); }

    // A file of the journal opened for reading, or for writing an image that is to be ended. Not
    // open when missing or not one of the journal's files (problem says which).
    PosixFile openFile(const std::string &name, std::string &problem) const;
    PosixFile openForAppend(const std::string &name, std::string &problem) const;
    // A new file, never one that exists; readable by the user only.
    PosixFile createFile(const std::string &name) const;
    // Why name is not one of the journal's files (or, alone, has other names); empty when it is.
    std::string refusalOf(const std::string &name, bool alone = false) const;
    bool exists(const std::string &name) const;
    int64_t sizeOf(const std::string &name) const;

    bool remove(const std::string &name) const;
    bool rename(const std::string &from, const std::string &to) const;
    // Swaps a file of the journal with the file at outsidePath in one step where the file system
    // can; elsewhere in three renames.
    bool exchange(const std::string &name, const std::string &outsidePath) const;
    std::vector<std::string> names() const;
    void sync() const;

private:
    explicit JournalFolder(PosixFile fd)
        : fd_(std::move(fd))
    {
    }
    PosixFile openChecked(const std::string &name, int flags, bool alone,
                          std::string &problem) const;

    PosixFile fd_;
};

// Makes the entries of the folder holding path durable.
void syncFolderOf(const std::string &path);

// Why an open file cannot be one of the journal's files (a regular file of the user, with no other
// name when alone); empty when it can.
std::string refusalOfOpenFile(int fd, bool alone);
