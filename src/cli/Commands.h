/*
 * Entry points of the commands, all taking the parsed command line. Of these, set, record and
 * overdub take the writer lock before they load the recording, so the header they work from is
 * read under the lock.
 */
#pragma once

#include "cli/Arguments.h"

// One function per command; each returns the exit code or throws a CliError.
int devicesCommand(const CommandLine &line);
int checkCommand(const CommandLine &line);
int calibrateCommand(const CommandLine &line);
int infoCommand(const CommandLine &line);
int createCommand(const CommandLine &line);
int setCommand(const CommandLine &line);
int playCommand(const CommandLine &line);
int recordCommand(const CommandLine &line);
int overdubCommand(const CommandLine &line);
int mixdownCommand(const CommandLine &line);
int exportCommand(const CommandLine &line);
int importCommand(const CommandLine &line);
int bounceCommand(const CommandLine &line);
int undoCommand(const CommandLine &line);
int redoCommand(const CommandLine &line);
int historyCommand(const CommandLine &line);
