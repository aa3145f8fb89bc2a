#pragma once

#include "engine/undo/JournalFolder.h"

#include <array>
#include <cstdint>
#include <string>

// What ties a journal to one recording: a random identity that every image of the journal carries
// in its end, and the file the journal was kept for. A recording created in the same second with
// the same length as another, or put in place of the one a journal was kept for, shares neither,
// so no image is ever applied to a recording it was not made for.

// The file at the recording's name: its birth time where the file system keeps one (it follows the
// file across a remount that numbers files anew), else its device and inode.
struct FileBinding
{
    uint64_t device = 0;
    uint64_t inode = 0;
    bool bornKnown = false;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;

    bool sameFileAs(const FileBinding &other) const;
};

// The file open as fd; false with errno when it cannot be looked at.
bool bindingOf(int fd, FileBinding &binding);

using JournalId = std::array<uint8_t, 16>;

struct JournalIdentity
{
    JournalId id {};
    FileBinding recording;
    // Journals kept before there was an identity hold steps up to this number whose images carry
    // none; they are taken as this journal's when the rest of their checks hold.
    int32_t unmarkedSteps = 0;
};

// A new identity, random, for the recording bound.
JournalIdentity freshIdentity(const FileBinding &recording, int32_t unmarkedSteps);

// The identity kept in the folder. Missing: false, problem empty; damaged or not the journal's:
// false, problem says why.
bool readIdentity(const JournalFolder &folder, JournalIdentity &identity, std::string &problem);
// Replaces the identity in one rename, on disk before it returns; false with errno.
bool writeIdentity(const JournalFolder &folder, const JournalIdentity &identity);
