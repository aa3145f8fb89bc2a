/*
 * Builds a VirtualConfig from text settings, starting from the defaults and overwriting a field
 * only when its value has been accepted. fromLookup fetches each variable and passes it to a
 * reader, which either stores the result or warns and leaves the default. The caller sees a
 * problem only as text on the warnings stream, since a usable configuration is returned either
 * way.
 */
#include "wave/virtual/VirtualConfig.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Only prints: `fallback` is text and sets nothing, so it has to match the default in the struct.
void warn(std::ostream &warnings, const char *name, std::string_view value,
          std::string_view problem, const char *fallback)
{
    warnings << "Tamrix: " << name << "=\"" << value << "\" " << problem << "; using " << fallback
             << " instead.\n";
}

// The whole text must be a number. "1e3" gives 1000, while "440Hz" stops at the H and is refused,
// as are an empty text and a leading space or plus sign. The isfinite test is there for "inf" and
// "nan", which from_chars accepts.
bool parseNumber(std::string_view text, double &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

void readDevices(VirtualConfig &config, std::string_view value, std::ostream &warnings)
{
    // Both flags start as true, so there is nothing to set. The match is exact: "in, out" with a
    // space gets the warning.
    if (value == "in,out" || value == "out,in")
        return;
    if (value == "in") {
        config.hasOutput = false;
    } else if (value == "out") {
        config.hasInput = false;
    } else {
        warn(warnings, "TAMRIX_VIRTUAL_DEVICES", value, "is not one of in,out / in / out",
             "in,out");
    }
}

void readDuplex(VirtualConfig &config, std::string_view value, std::ostream &warnings)
{
    if (value == "half")
        config.halfDuplex = true;
    else if (value != "full")
        warn(warnings, "TAMRIX_VIRTUAL_DUPLEX", value, "is neither half nor full", "full");
}

bool readTone(VirtualConfig &config, std::string_view spec)
{
    // Splits at the first comma. In "440,1000,5" the second part is "1000,5", which parseNumber
    // refuses.
    const size_t comma = spec.find(',');
    if (comma == std::string_view::npos)
        return false;
    double left = 0, right = 0;
    if (!parseNumber(spec.substr(0, comma), left) || !parseNumber(spec.substr(comma + 1), right))
        return false;
    if (left <= 0 || right <= 0)
        return false;
    // Written only after both frequencies have passed, so a refused tone leaves the input on
    // loopback.
    config.input = VirtualConfig::Input::Tone;
    config.toneLeftHz = left;
    config.toneRightHz = right;
    return true;
}

void readInput(VirtualConfig &config, std::string_view value, std::ostream &warnings)
{
    if (value == "loopback")
        return;
    if (value == "silence") {
        config.input = VirtualConfig::Input::Silence;
    } else if (value.starts_with("tone:")) {
        if (!readTone(config, value.substr(5)))
            warn(warnings, "TAMRIX_VIRTUAL_INPUT", value,
                 "needs two frequencies above 0 Hz, as in tone:440,1000", "loopback");
    } else if (value.starts_with("file:") && value.size() > 5) {
        // A bare "file:" is 5 characters long and falls through to the warning. The path is only
        // stored here; makeInputSource reads the file when the input is opened.
        config.input = VirtualConfig::Input::File;
        config.inputFile = std::string(value.substr(5));
    } else {
        warn(warnings, "TAMRIX_VIRTUAL_INPUT", value,
             "is not loopback, silence, tone:LEFT_HZ,RIGHT_HZ or file:PATH", "loopback");
    }
}

// Reads into a local first, so a refused value leaves `frames` alone. An unsigned from_chars takes
// no minus sign and reports overflow as an error, and "512.5" fails because parsing ends at the
// point.
void readFrames(const char *name, uint32_t &frames, std::string_view value, std::ostream &warnings,
                uint32_t most = VirtualConfig::MaxLatencyFrames)
{
    uint32_t read = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
    if (error != std::errc() || end != value.data() + value.size() || read > most) {
        warn(warnings, name, value,
             "is not a whole number of frames from 0 to " + std::to_string(most), "0");
        return;
    }
    frames = read;
}

void readSpeed(VirtualConfig &config, std::string_view value, std::ostream &warnings)
{
    double speed = 0;
    // Zero has to be refused because the driver divides by rate times speed to time its periods.
    // The limit also stands as text in the warning, so the two must change together.
    if (!parseNumber(value, speed) || speed <= 0 || speed > VirtualConfig::MaxSpeed) {
        warn(warnings, "TAMRIX_VIRTUAL_SPEED", value, "is not a number above 0 and at most 10000",
             "1");
        return;
    }
    config.speed = speed;
}

} // namespace

VirtualConfig VirtualConfig::fromLookup(const std::function<const char *(const char *)> &lookup,
                                        std::ostream &warnings)
{
    VirtualConfig config;
    // An empty value counts as unset, as in `TAMRIX_VIRTUAL_SPEED= tamrix`.
    const auto get = [&](const char *name) -> const char * {
        // Each value is used up before the next lookup, so `lookup` need only keep its string
        // valid until it is called again.
        const char *value = lookup(name);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    if (const char *value = get("TAMRIX_VIRTUAL_DEVICES"))
        readDevices(config, value, warnings);
    if (const char *value = get("TAMRIX_VIRTUAL_DUPLEX"))
        readDuplex(config, value, warnings);
    if (const char *value = get("TAMRIX_VIRTUAL_INPUT"))
        readInput(config, value, warnings);
    if (const char *value = get("TAMRIX_VIRTUAL_LATENCY"))
        readFrames("TAMRIX_VIRTUAL_LATENCY", config.latencyFrames, value, warnings);
    if (const char *value = get("TAMRIX_VIRTUAL_EXTRA_DELAY"))
        readFrames("TAMRIX_VIRTUAL_EXTRA_DELAY", config.extraDelayFrames, value, warnings);
    if (const char *value = get("TAMRIX_VIRTUAL_WANDER"))
        readFrames("TAMRIX_VIRTUAL_WANDER", config.wanderFrames, value, warnings,
                   VirtualConfig::MaxWanderFrames);
    if (const char *value = get("TAMRIX_VIRTUAL_SPEED"))
        readSpeed(config, value, warnings);
    // Any path is accepted here; one that cannot be created is reported by OutputRecorder::create
    // when the output opens.
    if (const char *value = get("TAMRIX_VIRTUAL_OUTPUT"))
        config.outputFile = value;
    return config;
}

VirtualConfig VirtualConfig::fromEnvironment(std::ostream &warnings)
{
    // The environment is read once per call, so later changes to it do not reach a configuration
    // already made.
    return fromLookup([](const char *name) { return std::getenv(name); }, warnings);
}
