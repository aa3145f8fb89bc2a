#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

// How the virtual sound card behaves, from the TAMRIX_VIRTUAL_* environment variables. A value
// that cannot be used is reported on the given stream, naming the variable, and the default
// takes its place, so a typing error never stops the program.
struct VirtualConfig
{
    enum class Input { Loopback, Tone, File, Silence };

    bool hasInput = true;
    bool hasOutput = true;
    bool halfDuplex = false;
    Input input = Input::Loopback;
    double toneLeftHz = 0;
    double toneRightHz = 0;
    std::string inputFile;
    std::string outputFile; // empty: the output is not written anywhere
    uint32_t latencyFrames = 0;
    // Heard later by the loopback input than the card lets on, as a converter or a USB link
    // would: only a measurement finds it.
    uint32_t extraDelayFrames = 0;
    // How far, in frames, the times the card stamps its periods with stray from its frame count,
    // the output's one way and the input's the other, along a sine of one second, as a sound
    // server's timing estimate does while another client plays; the sound itself keeps its pace.
    uint32_t wanderFrames = 0;
    double speed = 1;

    // The longest loopback delay accepted, in frames (about 24 s at 44100 Hz).
    static constexpr uint32_t MaxLatencyFrames = 1u << 20;
    static constexpr double MaxSpeed = 10000;
    static constexpr uint32_t MaxWanderFrames = 4410;

    // Reads the variables through `lookup` (nullptr for one that is not set).
    static VirtualConfig fromLookup(const std::function<const char *(const char *)> &lookup,
                                    std::ostream &warnings);
    static VirtualConfig fromEnvironment(std::ostream &warnings);
};
