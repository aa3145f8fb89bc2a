#pragma once

#include <string>

// The one thing the file layer needs from the program's surroundings: a message box. The engine's
// host (EngineHost) is one.

enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

class MessageHost
{
public:
    virtual ~MessageHost() = default;

    // Shows a message box with the application title as caption; returns the button pressed.
    virtual MessageResult messageBox(const std::string &text, MessageButtons buttons) = 0;
};
