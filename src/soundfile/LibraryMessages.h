#pragma once

// libmpg123, beneath libsndfile's MP3 reading, writes its notes and warnings ("Note: Trying to
// resync...", "Warning: Xing stream size off ...") straight to standard error, and libsndfile
// gives no way to quiet it. Those lines bury the program's own messages, so while a
// QuietLibraryMessages lives standard error goes nowhere, unless the libraries' messages were
// asked for. Scopes may nest and overlap across threads; the last to end puts standard error
// back. Keep them around library calls only, never around the program's own messages.

// Whether the libraries beneath the sound files and the devices may write their own messages to
// standard error: when the program asked for them (--verbose), or TAMRIX_AUDIO_VERBOSE is set to
// anything but empty or "0". The wave service reads it when a service is created.
bool libraryMessagesShown();
void setLibraryMessagesShown(bool shown);

class QuietLibraryMessages
{
public:
    QuietLibraryMessages();
    ~QuietLibraryMessages();
    QuietLibraryMessages(const QuietLibraryMessages &) = delete;
    QuietLibraryMessages &operator=(const QuietLibraryMessages &) = delete;

private:
    bool active_ = false;
};
