#pragma once

// What the process writes to standard error, at the level of the descriptor, while `work` runs:
// the sound libraries beneath the wave service write there from their own threads too.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

template<typename Work> std::string standardErrorOf(Work work)
{
    char path[] = "/tmp/tamrix-stderr-XXXXXX";
    const int capture = ::mkstemp(path);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(capture);
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}
