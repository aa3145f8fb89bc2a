/*
 * Seeds the settings store on a first run and puts unusable values back to defaults. The isValid
 * functions hold the range rules on typed values; small adapters parse the stored text and apply
 * them, so that one table can drive every check. ResetInvalidSettings walks that table, and
 * ValidateSettings reduces its list of resets to a yes or no. Seeding and checking are
 * independent: neither calls the other.
 */
#include "settings/SettingsValidation.h"

#include "engine/format/SampleRates.h"
#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <algorithm>

bool isValidTimeSlice(float seconds)
{
    // A NaN fails both comparisons and is therefore refused.
    return seconds >= MinTimeSlice && seconds <= MaxTimeSlice;
}

bool isValidNoOfTracks(int tracks)
{
    return tracks >= 1 && tracks <= MaxNoOfTracks;
}

bool isValidNoOfBuffers(int buffers)
{
    // Buffers must be even in number, at least 2: 0 and 7 are both refused.
    return buffers >= 2 && buffers <= MaxSettingNoOfBuffers && buffers % 2 == 0;
}

bool isValidSampleRate(int hertz)
{
    return isSampleRate(hertz);
}

bool isValidBlockSize(int buffersPerBlock)
{
    return buffersPerBlock >= 1 && buffersPerBlock <= MaxBlockSize;
}

bool isValidRecordDelay(int seconds)
{
    return seconds >= 1 && seconds <= MaxRecordDelay;
}

bool InitialiseSettings(SettingsStore &store, const QString &firstDirectory)
{
    // Any other text, whatever its letter case, means an earlier run has seeded the store.
    if (store.get(SettingKeys::Initialise, QString::fromLatin1(ReaderDefaults::Initialise))
        != QLatin1String(ReaderDefaults::Initialise))
        return false;

    const auto save = [&store](SettingKey key, const char *value) {
        store.save(key, QString::fromLatin1(value));
    };
    // Replaces the "No" that an absent key reads as, so the next call returns false at the check
    // above and leaves the user's values alone.
    save(SettingKeys::Initialise, FirstRunValues::Initialise);
    save(SettingKeys::WaveInDeviceId, FirstRunValues::WaveInDeviceId);
    save(SettingKeys::WaveOutDeviceId, FirstRunValues::WaveOutDeviceId);
    save(SettingKeys::NoOfTracks, FirstRunValues::NoOfTracks);
    save(SettingKeys::RecordDelay, FirstRunValues::RecordDelay);
    save(SettingKeys::SampleRate, FirstRunValues::SampleRate);
    save(SettingKeys::DelayedRecording, FirstRunValues::DelayedRecording);
    save(SettingKeys::SafeRecord, FirstRunValues::SafeRecord);
    save(SettingKeys::PlaybackMeters, FirstRunValues::PlaybackMeters);
    // Known only at run time, so it bypasses the helper for constants; cleanPath drops a trailing
    // separator and resolves "..".
    store.save(SettingKeys::Directory, QDir::cleanPath(firstDirectory));
    save(SettingKeys::NoOfBuffers, FirstRunValues::NoOfBuffers);
    save(SettingKeys::TimeSlice, FirstRunValues::TimeSlice);
    return true;
}

namespace {

struct SettingCheck
{
    SettingKey key;
    // Also what the check reads when the key is absent: for every checked key the validation's
    // default and its reset value are the same.
    const char *resetValue;
    bool (*isValid)(const QString &text);
};

// Turns a range rule on int into a check on text with the signature the table needs. The rule is a
// template argument because a plain function pointer cannot carry it along. Text that does not
// parse is invalid, and the rule is then not called.
template<bool (*inRange)(int)> bool validInt(const QString &text)
{
    const auto value = parseInt(text);
    return value && inRange(*value);
}

bool validTimeSlice(const QString &text)
{
    const auto value = parseFloat(text);
    return value && isValidTimeSlice(*value);
}

// A new entry needs the array size raised, and a reset value that passes its own check; otherwise
// the key would be reported as reset on every call, even when absent.
constexpr std::array<SettingCheck, 6> Checks {{
    {SettingKeys::TimeSlice, SystemDefaults::TimeSlice, validTimeSlice},
    {SettingKeys::NoOfTracks, SystemDefaults::NoOfTracks, validInt<isValidNoOfTracks>},
    {SettingKeys::NoOfBuffers, SystemDefaults::NoOfBuffers, validInt<isValidNoOfBuffers>},
    {SettingKeys::SampleRate, SystemDefaults::SampleRate, validInt<isValidSampleRate>},
    {SettingKeys::BlockSize, SystemDefaults::BlockSize, validInt<isValidBlockSize>},
    {SettingKeys::RecordDelay, SystemDefaults::RecordDelay, validInt<isValidRecordDelay>},
}};

} // namespace

std::vector<SettingReset> ResetInvalidSettings(SettingsStore &store)
{
    std::vector<SettingReset> resets;
    for (const SettingCheck &check : Checks) {
        const QString resetValue = QString::fromLatin1(check.resetValue);
        // An absent key is judged as its reset value, so a store without BlockSize is checked as
        // "2".
        const QString found = store.get(check.key, resetValue);
        if (check.isValid(found))
            continue;
        store.save(check.key, resetValue);
        // Keeps the text found before the reset, so the caller can show both: a NoOfBuffers of "7"
        // is listed with "7" and "8".
        resets.push_back({check.key, found, resetValue});
    }
    return resets;
}

bool ValidateSettings(SettingsStore &store)
{
    // True means every value passed; false means at least one was reset during this call.
    return ResetInvalidSettings(store).empty();
}
