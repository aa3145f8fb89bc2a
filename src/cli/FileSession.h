#pragma once

#include "cli/CliHost.h"
#include "engine/OvWaveMultitrack.h"

#include <functional>
#include <string>

// A recording loaded without a wave service, for the commands that neither play nor record.
struct FileSession
{
    explicit FileSession(const std::string &path);

    CliHost host {nullptr};
    OvWaveMultitrack recording {host};
};

// Runs work with the bar drawn under label and Ctrl-C as STOP; the bar is gone before anything
// is printed. Returns what work returned.
bool withProgress(FileSession &session, const std::string &label,
                  const std::function<bool()> &work);
