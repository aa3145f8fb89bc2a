#pragma once

#include "engine/BufferGeometry.h"
#include "engine/RunInProgress.h"
#include "engine/RunState.h"
#include "engine/runs/OvQueue.h"
#include "engine/runs/RunDevices.h"
#include "engine/runs/RunStructures.h"
#include "wave/WaveService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClickTrack;
class EngineHost;
class HeardLevels;
class LateMix;
class LiveMonitor;
struct LevelStamp;
class OvRawFile;
class OvWaveMultitrack;

// What a run owns from its start to its end, and the steps every run shares: the flags it sets
// at its start, the recording it opens, its progress, and the endings. The engine object keeps
// only what outlives a run (properties, track tables, gains, positions, the header); a run reads
// and moves those through the engine's public calls.
//
// Everything here runs on the engine thread. One run object lives for one PlayWave, RecordWave,
// EditWave, MixWave or CheckFullDuplex call; while it lives the engine answers FileSizeInSamples
// from its open recording.
class EngineRun : public RunInProgress
{
public:
    explicit EngineRun(OvWaveMultitrack &engine);
    ~EngineRun() override;
    EngineRun(const EngineRun &) = delete;
    EngineRun &operator=(const EngineRun &) = delete;

    // Works out the geometry for the run's channel mode (its RecordMode or PlaybackMode) and
    // hands it to the engine, whose header and callers read it while the run goes on. On settings
    // that cannot be used it returns false, leaves the geometry as it was and puts the reason in
    // error, for the run to show. A timed run lines its input up with its output by the streams'
    // clocks; the devices then choose their periods for it. A live run mixes its output late
    // (mixLate), so the devices keep their periods and latency short for it.
    bool useGeometry(int32_t channelMode, std::string &error, bool timed = false,
                     bool live = false);
    // A geometry the run sets itself (the mixdown's), handed to the engine likewise.
    void useGeometry(const BufferGeometry &geometry);
    const BufferGeometry &geometry() const { return geometry_; }

    bool AllocatePhysicalBlocks(int32_t count, int64_t samplesPerBlock, int64_t samplesPerBuffer);
    // Logical buffers 1..count; with peaks, each gets a zeroed entry per track.
    void AllocateLogicalBuffers(int32_t count, bool withPeaks);
    bool AllocateMixBuffer();
    const std::vector<int16_t> &mixBuffer() const { return mixBuffer_; }

    // One-based access to the run-time structures.
    LogicalBuffer &logicalBuffer(int32_t a) { return logicalBuffers_[static_cast<size_t>(a - 1)]; }
    PhysicalBlock &physicalBlock(int32_t b) { return physicalBlocks_[static_cast<size_t>(b - 1)]; }

    // Opens the recording and notes where its samples end (recordingEnd_), which stays the end
    // for the whole run even while the run writes. False when it cannot be opened
    // (dataFileError() says why).
    bool openDataFile(int32_t openMode, bool writeThrough);
    void closeDataFile();
    const std::string &dataFileError() const { return dataFileError_; }
    // The open recording's length in bytes; -1 when none is open.
    int64_t dataFileLength() const override;
    void mixValuesChanged() const override;

    // Loads logical buffer a: at the first buffer of its block the whole block is read from the
    // current frame on. False at the end of the recording (a buffer that would start at or past
    // recordingEnd_), at the stop position, or when the read fails (dataFileError() says why).
    bool LoadLogicalBuffer(int32_t a);
    // Mixes logical buffer a into the mix buffer and from there into header, with the gains of
    // PlaybackMode; with meters, the buffer's per-track peaks are taken too.
    bool MixLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables, bool meters);
    bool MixLogicalBufferForMixdown(int32_t a, const int32_t *enables);
    // The peaks (and clips) the mix of logical buffer a took, stamped with its first frame.
    LevelStamp levelsOf(int32_t a);
    // The recording's frame (from 1) that logical buffer a begins at.
    int64_t firstFrameOf(int32_t a);
    // Puts logical buffer a into header for the output: its tracks' frames for the late mix
    // once mixLate() found the output able to do it, else MixLogicalBuffer's mix. With meters
    // the buffer's peaks are taken either way.
    bool PutLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables, bool meters);
    // The bytes an output header needs for either of those.
    int64_t outputHeaderBytes() const;
    // Frames of logical buffer a that lie inside the recording (the rest of it is silence).
    int64_t framesInsideRecording(int32_t a);
    // Of those, the frames before the stop position when PositioningOn: what a run that writes
    // a file of the span keeps of the buffer.
    int64_t framesInsideSpan(int32_t a);
    // Frames from the current frame to the end of the recording, or to the stop position when
    // PositioningOn.
    int64_t framesLeftInSpan() const;

    // The result of a call on a device the run streams with, through the engine's error handler.
    // A device that answers it has no driver went away under the run (a sound server stopped, a
    // card pulled out), and a plain line above the service's words says so.
    bool streamCallSucceeded(MMRESULT rc, const std::string &fcnName);

protected:
    // What the run is, in the words of its messages ("playback"); null for a run that streams
    // with no device.
    virtual const char *activity() const { return nullptr; }
    // The run state's start for a run of this kind; a run that takes the sound devices marks the
    // record device busy as well, until the run object goes.
    void startFlags(RunKind kind);
    // A logical-buffer queue of the given size whose numbering starts at 1.
    void startLogicalQueue(int32_t size);
    // The progress bar's maximum is the recording's length in frames, its value 0.
    void startProgress();
    // The first step of every end: the run is over and the recording closed.
    void stopAndClose();
    // The end of a run that was cut short or failed: Interrupted set, false.
    bool interruptedEnd(bool playDeviceFree = true);
    // The end of a run that went well as far as it could: kept tells whether what it did stands.
    bool normalEnd(bool kept, bool playDeviceFree = true);
    // Which tracks of a buffer whose peaks were just taken clipped.
    void markClips(LogicalBuffer &buffer, const int16_t *tracks);
    // A run that failed before any device opened.
    bool endBeforeDevice();
    // Shows text in a message box with an OK button.
    void tell(const std::string &text);
    // The yield of a run: with work waiting it only lets the user interface have its turn.
    void yield(bool workWaiting);
    // Right after the output opened, before any header is written: the output mixes the tracks
    // itself, in the period that plays them, with `enables` and the engine's gains as they are
    // then. False where the service cannot; the run then mixes as before. With `levels`, the
    // playback meters' levels are measured there too, after the faders, the first header frame
    // being the recording's `firstFrame` (see stampLevels).
    bool mixLate(OutputDevice &output, const int32_t *enables, HeardLevels *levels = nullptr,
                 int64_t firstFrame = 1);
    // Logical buffer a goes to the output: its levels go to `levels` when the meters are on,
    // unless the late mix measures them as it mixes.
    void stampLevels(HeardLevels &levels, int32_t a, bool meters);
    // The metronome of the run, when the click is on; null otherwise. Made before any frame
    // of the run is worked out, as its beats decide the count-in.
    void startClick();
    const ClickTrack *click() const { return click_.get(); }
    // Once the output mixes late: the click is heard with it, the first header frame being the
    // recording's frame firstFrame and `leadIn` frames of click alone before it. A run that
    // plays no header (a plain recording) passes a lead-in no take outlasts. No click begins
    // before the recording's frame `earliest`, nor at `end` or after it.
    void hearClick(int64_t firstFrame, uint64_t leadIn, int64_t earliest = INT64_MIN,
                   int64_t end = INT64_MAX);
    // Frames of the count-in before a take: none with the click off.
    int64_t countInFrames() const;
    // Frames of the pre-roll heard before a take that starts at `start` (from 1) with positions
    // on: bars of the recording's tempo when it has one, else seconds; never before frame 1.
    int64_t preRollFrames(int64_t start) const;
    // Whether a record track's input is to be heard while the run records.
    bool monitorWanted() const;
    // Once the input is open and the output mixed late: the record tracks whose monitor is on
    // hear their input through the output, and a monitor turned on while the run goes on is
    // heard from then on. An input that hears the output itself would feed back and is not
    // monitored; a run that wants it monitored says so once.
    void monitorInput(InputDevice &input, int32_t inputChannels, int inputDeviceId);

    OvWaveMultitrack &e_;
    EngineHost &host_;
    WaveService *const waveService_;

    BufferGeometry geometry_;
    std::vector<LogicalBuffer> logicalBuffers_;
    std::vector<PhysicalBlock> physicalBlocks_;
    WaveHeaderSet waveHeaders_; // the output headers
    WAVEFORMATEX waveFormat_ {};
    std::vector<int16_t> mixBuffer_;
    std::unique_ptr<OvRawFile> dataFile_; // the recording while the run has it open
    int64_t recordingEnd_ = 0; // byte offset just past the last sample, fixed at the start
    std::string dataFileError_; // why the last open or block read failed, empty when none did
    OvQueue logicalQueue_; // hands out the logical buffers of the run

private:
    // Puts logical buffer a's track frames into header, with the peaks MixLogicalBuffer takes.
    bool stageLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables, bool meters);
    // The bytes of one logical buffer's track frames.
    int64_t trackBufferBytes() const;
    // The track records and its monitor is not off.
    bool monitored(int track) const;

    // Declared after everything a device may hold, so it goes once the output is closed.
    std::unique_ptr<ClickTrack> click_;
    std::unique_ptr<LateMix> lateMix_;
    std::unique_ptr<LiveMonitor> monitor_;
    bool lateLevels_ = false; // the late mix measures the meters' levels
    bool markedRecDeviceBusy_ = false; // startFlags took the record device; freed at the end
};
