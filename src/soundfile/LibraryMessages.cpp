/*
 * Points the standard error descriptor at /dev/null while at least one active scope lives. The
 * scope count, the saved descriptor and their mutex are shared by the whole process, so
 * overlapping scopes make one redirection between them.
 */
#include "soundfile/LibraryMessages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace {

std::atomic<bool> shownByProgram {false};

// Standard error as it was, while some scope keeps it quiet.
struct Redirection
{
    std::mutex mutex;
    int scopes = 0;
    int saved = -1;
};

Redirection &redirection()
{
    static Redirection instance;
    return instance;
}

} // namespace

bool libraryMessagesShown()
{
    const char *value = std::getenv("TAMRIX_AUDIO_VERBOSE");
    const std::string_view text = value != nullptr ? value : "";
    return shownByProgram || (!text.empty() && text != "0");
}

void setLibraryMessagesShown(bool value)
{
    shownByProgram = value;
}

QuietLibraryMessages::QuietLibraryMessages()
{
    if (libraryMessagesShown()) {
        return;
    }
    Redirection &r = redirection();
    const std::lock_guard lock(r.mutex);
    if (r.scopes == 0) {
        std::fflush(stderr);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        r.saved = nowhere >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
        if (r.saved >= 0 && ::dup2(nowhere, STDERR_FILENO) < 0) {
            ::close(r.saved);
            r.saved = -1;
        }
        if (nowhere >= 0) {
            ::close(nowhere);
        }
        // With no saved copy there would be no way back, so this scope stays uncounted and its
        // destructor does nothing.
        if (r.saved < 0) {
            return; // standard error stays as it is
        }
    }
    ++r.scopes;
    active_ = true;
}

QuietLibraryMessages::~QuietLibraryMessages()
{
    // The constructor's outcome decides, not the current setting, which may have changed since.
    if (!active_) {
        return;
    }
    Redirection &r = redirection();
    const std::lock_guard lock(r.mutex);
    if (--r.scopes == 0) {
        // Text still buffered from the quiet time must leave before the descriptor is switched
        // back, or it would appear afterwards.
        std::fflush(stderr);
        ::dup2(r.saved, STDERR_FILENO);
        ::close(r.saved);
        r.saved = -1;
    }
}
