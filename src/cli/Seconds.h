#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A time in seconds exactly as written on the command line: scaled / 10^decimals. Kept as an
// integer so that a position becomes a frame without the rounding of a double, which is a frame
// off now and then on recordings of many hours.
struct Seconds
{
    uint64_t scaled = 0;
    int decimals = 0;

    // Seconds × rate to the nearest frame, halves to even; saturates at INT64_MAX.
    int64_t frames(int rate) const;
    // For messages only.
    double approximate() const;
};

// A plain decimal number, 0 or more, with up to 18 significant digits ("12", "0.25", ".5", "3.");
// nothing for anything else.
std::optional<Seconds> readSeconds(std::string_view text);
