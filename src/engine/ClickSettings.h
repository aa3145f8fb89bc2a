#pragma once

#include <cstdint>

// How the metronome sounds during a run, from the program's settings: its switch, its level, the
// bars it counts in before a take, and the pre-roll heard before a punch. The beats come from the
// recording's tempo (OvWaveMultitrack::RecordingTempo).
struct ClickSettings
{
    static constexpr int32_t MaxLevel = 100;
    static constexpr int32_t MaxCountInBars = 2;
    static constexpr double MaxPreRollSeconds = 10.0;
    static constexpr int32_t MaxPreRollBars = 4;

    bool on = false;
    int32_t level = 50; // percent of full scale for the accented beat
    int32_t countInBars = 1; // before a take, with the click on
    // Heard before the start position of a take with positions on: bars when the recording has
    // a tempo, else seconds.
    double preRollSeconds = 0;
    int32_t preRollBars = 0;
};
