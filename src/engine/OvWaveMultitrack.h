#pragma once

#include "engine/BufferGeometry.h"
#include "engine/ClickSettings.h"
#include "engine/EngineHost.h"
#include "engine/RunInProgress.h"
#include "engine/RunState.h"
#include "engine/TrackGains.h"
#include "engine/align/TakeReport.h"
#include "engine/format/RecordingTempo.h"
#include "engine/format/WaveFileHeader.h"
#include "wave/WaveService.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DeviceCheckFindings
{
    bool input = false;
    bool output = false;
    bool fullDuplex = false;
};

// The engine object of one recording file: its shape, the mixer settings and gains of every
// track, the devices and buffering to use, the start and stop positions, and the run state
// through which the user interface starts and stops a run.
//
// Everything here runs on the one engine thread (the user interface's). A run is a synchronous
// call that yields to the host between its steps; the host's handlers may stop the run, change
// the track settings and the observers during those yields.
//
// The class is split by concern over several files: OvWaveMultitrack.cpp (properties, track
// tables, gains), OvWaveMultitrack_header.cpp (the recording file header),
// OvWaveMultitrack_position.cpp (positions, time texts, observers),
// OvWaveMultitrack_buffers.cpp (buffer geometry, the wave format, the wait for a device buffer),
// OvWaveMultitrack_errors.cpp (wave-service results in words). The calls that run something
// (PlayWave, RecordWave, EditWave, MixWave, CheckFullDuplex) are defined in runs/, each run a
// class of its own that owns what lives from its start to its end (PlaybackRun.cpp,
// RecordRun.cpp, OverdubRun.cpp, MixdownRun.cpp, DeviceCheck.cpp; see runs/EngineRun.h). The
// runs rest on this object, never the other way round: it sees the run in progress only as a
// RunInProgress.
//
// Frame counts, positions and file offsets are 64-bit throughout; only the header's two marks are
// 32-bit, as the file has them.
class OvWaveMultitrack
{
public:
    static constexpr int MaxTrackEntries = WaveFileHeader::TrackEntries;
    static constexpr int32_t DefaultWaveFileHeaderLength = 3000;

    // The host must outlive the object; waveService may be null for an object that only reads
    // and writes headers.
    explicit OvWaveMultitrack(EngineHost &host, WaveService *waveService = nullptr);
    ~OvWaveMultitrack();
    OvWaveMultitrack(const OvWaveMultitrack &) = delete;
    OvWaveMultitrack &operator=(const OvWaveMultitrack &) = delete;

    // Where the engine stands between and during its runs. The runs and their callers move it
    // through its transitions (see RunState.h); the names below read it.
    RunState &runState() { return runState_; }
    const RunState &runState() const { return runState_; }
    bool Stopped() const { return runState_.Stopped(); }
    bool Playing() const { return runState_.Playing(); }
    bool Recording() const { return runState_.Recording(); }
    bool Rendering() const { return runState_.Rendering(); }
    bool Interrupted() const { return runState_.Interrupted(); }
    bool RecDeviceFree() const { return runState_.RecDeviceFree(); }
    bool PlayDeviceFree() const { return runState_.PlayDeviceFree(); }
    // Playback and overdub take per-track peaks for the meters; the switch may move during a run.
    bool PlaybackMeters() const { return playbackMeters_; }
    void setPlaybackMeters(bool on) { playbackMeters_ = on; }

    int32_t waveCodec = 0; // 1 (PCM) after Setup
    int64_t TotalBytesWritten = 0;

    // Optional observers; not owned, each may be null.
    ChannelMeterObserver *oChannelMeter = nullptr;
    ProgressObserver *oProgress = nullptr;
    TimeLabelObserver *oTimeProgress = nullptr;

    // The wait for a device buffer: true once the header's flags are 0, exactly 2 (prepared
    // only), or hold every bit of cbFlag; false when the host's coarse clock passes 5 ticks
    // (25 to 30 seconds). Sleeps in the host's yield between tests.
    bool WaitForCallBack(const std::atomic<uint32_t> &CallBackBit, uint32_t cbFlag);

    // What the last CheckFullDuplex found the devices able to do. The callers (startup, the sound
    // card dialog) copy them into the application state; the check itself hands them over.
    bool InputOK() const { return checkFindings_.input; }
    bool OutputOK() const { return checkFindings_.output; }
    bool FullDuplexOK() const { return checkFindings_.fullDuplex; }
    void setCheckFindings(const DeviceCheckFindings &findings) { checkFindings_ = findings; }

    // A wave-service result in words: true for MMSYSERR_NOERROR; otherwise the first shows
    // "Error In <fcnName>, rc= ..." in a message box (read errno first, so call it straight
    // after the failing call), under the line `lead` when one is given; the second stays silent;
    // both then return false.
    bool AudioErrorHandler(MMRESULT rc, const std::string &fcnName, const std::string &lead = {});
    static bool AudioErrorHandlerQuiet(MMRESULT rc, const std::string &fcnName);

    // Plays the tracks chosen for playback from the current position until the end of the
    // recording, the stop position or Playing going false. hwnd is not used (the device is
    // polled, not called back). False after a wave-service failure.
    bool PlayWave(intptr_t hwnd = 0);
    // Mixes the tracks chosen for playback into a raw 16-bit file (mono or stereo after
    // PlaybackMode), or into a sound file of the type the name's extension asks for (see
    // soundFileTypeFor), tagged with Title and Author; wav24Bit deepens a WAV file. False, with a
    // message and Interrupted set, when the output file cannot be created or written; otherwise
    // true, with Interrupted telling whether Stop ended it.
    bool MixWave(const std::string &pMixfileName, bool wav24Bit = false);
    // Finds out whether the input, the output and both together work, into InputOK, OutputOK
    // and FullDuplexOK (the result itself is always false). pDisplay, optional, moves one step
    // per stage; closeCheckDisplay, optional, is called once at the end (the startup's check
    // window closes there).
    bool CheckFullDuplex(intptr_t hwnd, ProgressObserver *pDisplay,
                         const std::function<void()> &closeCheckDisplay = {});
    // Records the input device into the one or two record tracks from the start position (or
    // frame 1) until Recording goes false, writing whole physical blocks in which every other
    // track is silent. hwnd is not used. False after a device failure, a block that could not be
    // written (Interrupted set, the message names the file and the reason) or with no record
    // track chosen (nothing is written then).
    bool RecordWave(intptr_t hwnd = 0);
    // Plays the tracks chosen for playback (never a record track) while recording the input into
    // the record tracks of the same frames, until Playing goes false, the stop position or the
    // end of the recording; the other tracks are written back unchanged and the recording never
    // grows. hwnd is not used. False as for RecordWave.
    bool EditWave(intptr_t hwnd = 0);

    // Gains of every track, the playback enables of all 64 entries, PCM format.
    void Setup();
    // Playback enable of a track: 0 while it records, else its playback setting.
    void AdjustDllArrays(int pTrackNo);
    // Chooses the first and second record track from the record settings.
    void Update();

    // The recording file header; each works on RecordingFileName.
    bool CreateFile();
    bool ValidateHeader(int32_t &pNoOfTracks);
    // pFileNo: 0 opens RecordingFileName, otherwise a descriptor already open for reading (left
    // open). False when the header cannot be read whole; the object is then unchanged.
    bool LoadWaveFileHeader(int pFileNo = 0);
    bool UpdateWaveFileHeader();
    // For a recording this program may read but not write: header updates are left out without
    // a word (false), as the user has been told once that nothing of the file changes.
    void setHeaderReadOnly(bool readOnly) { headerReadOnly_ = readOnly; }
    bool NewFile() const;
    double FileSizeInSamples();

    // Per-track tables, tracks 1 to 64. A track number outside that range reads 0 and is not
    // written.
    int32_t TrackPlaybackVolume(int pTrackNo) const;
    void setTrackPlaybackVolume(int pTrackNo, int32_t pVolume);
    int32_t TrackPlaybackPan(int pTrackNo) const;
    void setTrackPlaybackPan(int pTrackNo, int32_t pPan);
    int32_t TrackRecordSetting(int pTrackNo) const;
    void setTrackRecordSetting(int pTrackNo, int32_t vNewValue);
    // Whether a record track's input is heard through the output while it records: TrackMonitorOff,
    // TrackMonitorOn, or TrackMonitorAutomatic (on while armed and recording). Never stored in
    // the recording: the header has no room for it.
    enum TrackMonitor : int32_t {
        TrackMonitorOff = 0,
        TrackMonitorOn = 1,
        TrackMonitorAutomatic = 2
    };
    int32_t TrackMonitorSetting(int pTrackNo) const;
    void setTrackMonitorSetting(int pTrackNo, int32_t value);
    int32_t TrackPlaybackSetting(int pTrackNo) const;
    void setTrackPlaybackSetting(int pTrackNo, int32_t vNewValue);
    int16_t TrackLeftAdjust(int pTrackNo) const;
    void setTrackLeftAdjust(int pTrackNo, int16_t vNewValue);
    int16_t TrackRightAdjust(int pTrackNo) const;
    int16_t monoGain(int pTrackNo) const;
    int32_t playbackEnable(int pTrackNo) const;

    // The record-track choice of Update: track numbers, 0 for none; the count is 1 or 2.
    int32_t firstRecordTrack() const { return firstRecordTrack_; }
    int32_t secondRecordTrack() const { return secondRecordTrack_; }
    int32_t recordTrackCount() const { return recordTrackCount_; }

    // Positions, in frames counted from 1. pPercentPos of pPercentMax of the recording's length.
    void ChangePosition(int32_t pPercentPos, int32_t pPercentMax);
    void ChangePositionStop(int32_t pPercentPos, int32_t pPercentMax);
    int64_t currentFrame() const { return currentFrame_; }
    // The frame the listener hears now in the run going on (for a recording, the frame coming
    // in): behind currentFrame by the buffers between the disk and the ear.
    int64_t deviceFrame() const { return deviceFrame_; }
    int64_t startPosition() const { return startPosition_; }
    int64_t stopPosition() const { return stopPosition_; }
    int64_t currentSeconds() const { return currentSeconds_; }

    float ConvFramesToSecs(int64_t pFrames) const;
    std::string ConvFramesToMinsSecsTenths(int64_t pFrames) const;

    // Sets oProgress's maximum; a value below 1 becomes 1, in the caller's variable too.
    void SetProgressMax(int64_t &pProgressValue);

    // Properties.
    int32_t BlockSize() const { return blockSize_; }
    void setBlockSize(int32_t value);
    int32_t NoOfBuffers() const { return noOfBuffers_; }
    void setNoOfBuffers(int32_t value) { noOfBuffers_ = value; }
    int32_t NoOfTracks() const { return noOfTracks_; }
    void setNoOfTracks(int32_t value) { noOfTracks_ = value; }
    int32_t SampleRate() const { return sampleRate_; }
    void setSampleRate(int32_t value);
    int32_t WaveFileHeaderLength() const { return waveFileHeaderLength_; }
    void setWaveFileHeaderLength(int32_t value) { waveFileHeaderLength_ = value; }
    const std::string &RecordingFileName() const { return recordingFileName_; }
    void setRecordingFileName(const std::string &value) { recordingFileName_ = value; }
    bool FastMeters() const { return fastMeters_; }
    void setFastMeters(bool value) { fastMeters_ = value; }
    float TimeSlice() const { return timeSlice_; }
    void setTimeSlice(float value) { timeSlice_ = value; }
    bool ProtectTab() const { return protectTab_; }
    void setProtectTab(bool value) { protectTab_ = value; }
    // Reading a mark gives 1 while it is 0 (not set).
    int32_t StartFrame() const { return startFrame_ == 0 ? 1 : startFrame_; }
    void setStartFrame(int32_t value) { startFrame_ = value; }
    int32_t EndFrame() const { return endFrame_ == 0 ? 1 : endFrame_; }
    void setEndFrame(int32_t value) { endFrame_ = value; }
    const std::string &Title() const { return title_; } // UTF-8
    void setTitle(const std::string &value) { title_ = value; }
    int32_t FrameSize() const { return frameSize_; }
    void setFrameSize(int32_t value) { frameSize_ = value; }
    bool PositioningOn() const { return positioningOn_; }
    void setPositioningOn(bool value) { positioningOn_ = value; }
    int32_t WaveInDeviceId() const { return waveInDeviceId_; }
    void setWaveInDeviceId(int32_t value) { waveInDeviceId_ = value; }
    int32_t WaveOutDeviceId() const { return waveOutDeviceId_; }
    void setWaveOutDeviceId(int32_t value) { waveOutDeviceId_ = value; }
    const std::string &Author() const { return author_; } // UTF-8
    void setAuthor(const std::string &value) { author_ = value; }
    int32_t PlaybackMode() const { return playbackMode_; }
    void setPlaybackMode(int32_t value) { playbackMode_ = value; }
    int32_t RecordMode() const { return recordMode_; }
    void setRecordMode(int32_t value) { recordMode_ = value; }
    double DateCreated() const { return dateCreated_; }
    void setDateCreated(double value) { dateCreated_ = value; }
    bool WindowsFileBuffering() const { return windowsFileBuffering_; }
    void setWindowsFileBuffering(bool value) { windowsFileBuffering_ = value; }
    // Bytes the undo journal beside the recording may hold; 0 keeps no journal. The record and
    // overdub runs journal what they overwrite (see UndoJournal.h).
    int64_t UndoBudget() const { return undoBudget_; }
    void setUndoBudget(int64_t bytes) { undoBudget_ = bytes; }
    // Frames the input lags by that no device reports (converters, USB buffering), as a
    // calibration measured them; an overdub adds them to the shift its clocks give. Default 0.
    int64_t CalibratedDelayFrames() const { return calibratedDelayFrames_; }
    void setCalibratedDelayFrames(int64_t value) { calibratedDelayFrames_ = value; }
    // The clocks' part of the shift the last good overdub on the same devices measured (the
    // calibrated delay taken out), for a take whose device clocks cannot be trusted; nothing
    // when none is known.
    std::optional<int64_t> StoredShiftFrames() const { return storedShiftFrames_; }
    void setStoredShiftFrames(std::optional<int64_t> value) { storedShiftFrames_ = value; }
    // The recording's tempo, kept beside it (RecordingTempo.h); nothing when it has none. The
    // metronome then beats at DefaultTempo.
    static constexpr Tempo DefaultTempo {12000, 4};
    const std::optional<Tempo> &RecordingTempo() const { return tempo_; }
    void setRecordingTempo(const std::optional<Tempo> &value) { tempo_ = value; }
    const ClickSettings &Click() const { return click_; }
    // A run in progress hears a change of the switch or the level from its next period on.
    void setClick(const ClickSettings &value);
    // What the last overdub's take went through (see TakeReport).
    const TakeReport &LastTake() const { return lastTake_; }
    void setLastTake(const TakeReport &value) { lastTake_ = value; }

    const std::array<uint8_t, WaveFileHeader::SignatureBytes> &signature() const
    {
        return signature_;
    }
    const WaveFileHeader &headerImage() const { return headerImage_; }
    bool headerUpdatePending() const { return headerUpdatePending_; }
    const BufferGeometry &bufferGeometry() const { return geometry_; }

    // What the runs use (EngineRun and the run of each call above); the rest of the program has
    // no need of these.
    EngineHost &host() const { return host_; }
    WaveService *waveService() const { return waveService_; }
    // The run whose recording FileSizeInSamples measures while it goes on; null between runs.
    void setActiveRun(const RunInProgress *run) { activeRun_ = run; }
    // Works out the geometry for a run with the given channel mode (its RecordMode or
    // PlaybackMode) into bufferGeometry(). On settings that cannot be used it returns false,
    // leaves the geometry as it was and puts the reason in error, for the run to show.
    bool ComputeBufferGeometry(int32_t channelMode, std::string &error);
    // A geometry a run set itself (the mixdown's); the header's buffer figure follows it.
    void setBufferGeometry(const BufferGeometry &geometry) { geometry_ = geometry; }
    // Logical buffers per physical block as used: the largest divisor of NoOfBuffers not above
    // BlockSize, so a BlockSize that does not divide NoOfBuffers still fills whole blocks.
    int32_t effectiveBlockSize() const;
    int32_t PhysicalBlockCount() const;
    void BuildWaveFormat(WAVEFORMATEX &format, int32_t channels, int32_t rate) const;
    void setCurrentFrame(int64_t frame) { currentFrame_ = frame; }
    void setDeviceFrame(int64_t frame) { deviceFrame_ = frame; }
    void setCurrentSeconds(int64_t seconds) { currentSeconds_ = seconds; }
    // oProgress, when there is one, runs from 0 to frames (at least 1).
    void startProgress(int64_t frames);
    void ShowProgress();
    void ShowProgress(int64_t frame);
    void ShowTimePosition(int64_t secs);
    // The frame being heard (or coming in) now: the card's frame, the progress and the time label.
    void showHeardFrame(int64_t frame);
    void ResetChannelMeters();
    static std::string FormatMinsSecs(int64_t secs);
    // A run's start forgets a header update asked for before it; its end writes one asked for
    // while it went on.
    void forgetHeaderUpdate() { headerUpdatePending_ = false; }
    void writePendingHeader();
    // The header at the start of fd still has this recording's signature and layout.
    bool headerIntact(int fd) const;
    // Gains and enables as the sample kernels take them: track 1 first.
    const int16_t *leftGains() const { return leftAdjust_.data(); }
    const int16_t *rightGains() const { return rightAdjust_.data(); }
    const int16_t *monoGains() const { return monoGain_.data(); }
    const int32_t *playbackEnables() const { return playbackEnable_.data(); }
    const int32_t *playbackSettings() const { return playbackSetting_.data(); }
    // The faders (0 full level to 256 silent), track 1 first.
    const int32_t *playbackVolumes() const { return playbackVolume_.data(); }

    void RecomputeTrackGains();

private:
    EngineHost &host_;
    WaveService *waveService_;
    RunState runState_;
    bool playbackMeters_ = false;
    DeviceCheckFindings checkFindings_;

    // The geometry of the last run, which the header's buffer figure follows.
    BufferGeometry geometry_;
    const RunInProgress *activeRun_ = nullptr;
    int64_t currentFrame_ = 1;
    int64_t deviceFrame_ = 1;
    int64_t startPosition_ = 1;
    int64_t stopPosition_ = 1;
    int64_t currentSeconds_ = 0;
    int64_t progressMax_ = 1;
    int64_t lastProgressShown_ = 0;
    std::string lastTimeShown_;
    bool headerUpdatePending_ = false;
    bool headerReadOnly_ = false;
    int64_t undoBudget_ = 0;
    std::optional<Tempo> tempo_;
    ClickSettings click_;

    void fillHeaderImage();
    void recomputeGains(int pTrackNo);
    // After any change of the gains or enables that the kernels take.
    void mixValuesChanged();
    static bool isTrack(int pTrackNo) { return pTrackNo >= 1 && pTrackNo <= MaxTrackEntries; }
    static size_t entry(int pTrackNo) { return static_cast<size_t>(pTrackNo - 1); }

    // Properties.
    std::string recordingFileName_;
    std::string title_;
    std::string author_;
    double dateCreated_ = 0.0;
    int32_t noOfTracks_ = 8;
    int32_t sampleRate_ = 32000;
    int32_t frameSize_ = 8;
    int32_t waveFileHeaderLength_ = DefaultWaveFileHeaderLength;
    int32_t recordMode_ = 2;
    int32_t playbackMode_ = 2;
    bool protectTab_ = false;
    int32_t startFrame_ = 0;
    int32_t endFrame_ = 0;
    bool positioningOn_ = false;
    int32_t waveInDeviceId_ = WAVE_MAPPER;
    int64_t calibratedDelayFrames_ = 0;
    std::optional<int64_t> storedShiftFrames_;
    TakeReport lastTake_;
    int32_t waveOutDeviceId_ = WAVE_MAPPER;
    float timeSlice_ = 2.0f;
    int32_t noOfBuffers_ = 8;
    int32_t blockSize_ = 2;
    bool fastMeters_ = false;
    bool windowsFileBuffering_ = false;

    // Per-track tables; track t is entry t - 1.
    std::array<int32_t, MaxTrackEntries> playbackVolume_;
    std::array<int32_t, MaxTrackEntries> playbackPan_;
    std::array<int32_t, MaxTrackEntries> recordSetting_;
    std::array<int32_t, MaxTrackEntries> playbackSetting_;
    std::array<int32_t, MaxTrackEntries> monitorSetting_ {};
    std::array<int16_t, MaxTrackEntries> leftAdjust_ {};
    std::array<int16_t, MaxTrackEntries> rightAdjust_ {};
    std::array<int16_t, MaxTrackEntries> monoGain_ {};
    std::array<int32_t, MaxTrackEntries> playbackEnable_ {};

    int32_t firstRecordTrack_ = 0;
    int32_t secondRecordTrack_ = 0;
    int32_t recordTrackCount_ = 0;

    std::array<uint8_t, WaveFileHeader::SignatureBytes> signature_;
    WaveFileHeader headerImage_;
};
