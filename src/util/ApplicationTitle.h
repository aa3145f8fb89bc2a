#pragma once

// The program's name as its windows' captions and message boxes show it.
inline constexpr char ApplicationTitle[] = "Tamrix";
