#pragma once

// Every key of the per-user settings store, the value each gets on the first run and the default
// each reader supplies when it is absent. Code that reads or writes a setting names it from here,
// so no section or key string is repeated anywhere else.

struct SettingKey
{
    const char *section;
    const char *name;
};

namespace SettingKeys {
inline constexpr SettingKey Initialise {"Options", "Initialise"};
inline constexpr SettingKey WaveInDeviceId {"SoundCard", "WaveInDeviceId"};
inline constexpr SettingKey WaveOutDeviceId {"SoundCard", "WaveOutDeviceId"};
// The devices chosen, by sound system and name (DeviceChoice.h); the ids above are then hints.
inline constexpr SettingKey WaveInDeviceHost {"SoundCard", "WaveInDeviceHost"};
inline constexpr SettingKey WaveInDeviceName {"SoundCard", "WaveInDeviceName"};
inline constexpr SettingKey WaveOutDeviceHost {"SoundCard", "WaveOutDeviceHost"};
inline constexpr SettingKey WaveOutDeviceName {"SoundCard", "WaveOutDeviceName"};
inline constexpr SettingKey NoOfTracks {"Defaults", "NoOfTracks"};
inline constexpr SettingKey SampleRate {"Defaults", "SampleRate"};
inline constexpr SettingKey Author {"Defaults", "Author"};
inline constexpr SettingKey RecordDelay {"General", "RecordDelay"};
inline constexpr SettingKey DelayedRecording {"Current", "DelayedRecording"};
inline constexpr SettingKey SafeRecord {"Current", "SafeRecord"};
inline constexpr SettingKey PlaybackMeters {"Current", "PlaybackMeters"};
inline constexpr SettingKey Directory {"Current", "Directory"};
inline constexpr SettingKey FileDetails {"Current", "FileDetails"};
// Full path of the open recording; saved as the empty string when none is open.
inline constexpr SettingKey CurrentWavefile {"Wavefile", "Current"};
inline constexpr SettingKey TimeSlice {"Performance", "TimeSlice"};
inline constexpr SettingKey NoOfBuffers {"Performance", "NoOfBuffers"};
inline constexpr SettingKey BlockSize {"Performance", "BlockSize"};
inline constexpr SettingKey WindowsFileBuffering {"Performance", "WindowsFileBuffering"};
// MiB the undo journal beside each recording may take on disk; 0 keeps no journal.
inline constexpr SettingKey UndoBudget {"Options", "UndoBudget"};
// The metronome: its switch ("True"/"False"), level (0-100 %), the bars it counts in before a
// take (0-2) and the pre-roll before a punch, in seconds (0-10) or bars (0-4) of the tempo.
inline constexpr SettingKey ClickOn {"Click", "On"};
inline constexpr SettingKey ClickLevel {"Click", "Level"};
inline constexpr SettingKey ClickCountIn {"Click", "CountIn"};
inline constexpr SettingKey PreRollSeconds {"Click", "PreRollSeconds"};
inline constexpr SettingKey PreRollBars {"Click", "PreRollBars"};
} // namespace SettingKeys

// Values InitialiseSettings writes on the first run ("Current"/"Directory" gets the recordings
// folder, known only at run time). BlockSize, WindowsFileBuffering, Author, FileDetails and
// the open recording are not written.
namespace FirstRunValues {
inline constexpr char Initialise[] = "Yes";
inline constexpr char WaveInDeviceId[] = "-1";
inline constexpr char WaveOutDeviceId[] = "-1";
inline constexpr char NoOfTracks[] = "6";
inline constexpr char RecordDelay[] = "10";
inline constexpr char SampleRate[] = "32000";
inline constexpr char DelayedRecording[] = "True";
inline constexpr char SafeRecord[] = "True";
inline constexpr char PlaybackMeters[] = "True";
inline constexpr char NoOfBuffers[] = "8";
inline constexpr char TimeSlice[] = "2";
} // namespace FirstRunValues

// The values ValidateSettings resets a key to and the options dialog's "Set Defaults" writes.
namespace SystemDefaults {
inline constexpr char TimeSlice[] = "2";
inline constexpr char NoOfTracks[] = "8";
inline constexpr char NoOfBuffers[] = "8";
inline constexpr char SampleRate[] = "32000";
inline constexpr char BlockSize[] = "2";
inline constexpr char RecordDelay[] = "10";
inline constexpr char WindowsFileBuffering[] = "False";
inline constexpr char WaveDeviceId[] = "-1";
} // namespace SystemDefaults

// What each reader assumes when a key is absent (or does not parse). Where readers of one key
// differ, each has its own constant: the transport deliberately runs with a smaller time slice
// and block size than the options dialog shows until the user picks values there.
namespace ReaderDefaults {
inline constexpr char Initialise[] = "No";
inline constexpr int WaveDeviceId = -1;
inline constexpr int NoOfTracks = 8; // new-file dialog, options dialog, validation
inline constexpr int SampleRateNewFile = 44100; // new-file dialog
inline constexpr int SampleRate = 32000; // options dialog, validation
inline constexpr int RecordDelayCountdown = 1; // the countdown before a delayed recording
inline constexpr int RecordDelay = 10; // options dialog, validation
inline constexpr bool DelayedRecording = true;
inline constexpr bool SafeRecord = true;
inline constexpr bool PlaybackMeters = true;
inline constexpr bool FileDetails = false;
// What the options dialog offers and new recordings get until the user names an author.
inline constexpr char Author[] = "U.N.Known";
inline constexpr char CurrentWavefile[] = "";
inline constexpr float TimeSliceTransport = 0.25f;
inline constexpr float TimeSlice = 2.0f; // options dialog, validation
inline constexpr int UndoBudgetMiB = 2048;
inline constexpr int NoOfBuffers = 8;
inline constexpr int BlockSizeTransport = 1;
inline constexpr int BlockSize = 2; // options dialog, validation
inline constexpr bool WindowsFileBuffering = false;
} // namespace ReaderDefaults
