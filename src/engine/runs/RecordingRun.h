#pragma once

#include "engine/runs/ArrivingInput.h"
#include "engine/runs/EngineRun.h"
#include "engine/undo/JournalStep.h"

#include <memory>
#include <string>
#include <vector>

// The part the record and overdub runs share: the checks before either may write to the
// recording, and the record side of their blocks (placing a logical buffer in its block without
// reading, storing what an input header brought into the record tracks, writing finished blocks).
class RecordingRun : public EngineRun
{
public:
    using EngineRun::EngineRun;
    // Closes the run's undo step, after the run's last write (the header at its end).
    ~RecordingRun() override;

    // PrepareRecordBuffer places logical buffer a in its block without reading;
    // StoreRecordedBuffer copies what an input header brought into the record tracks of a's
    // frames; WriteCompletedBlock writes a's block once a is its last buffer, and is false only
    // when that write failed (blockWriteError() then says why).
    bool PrepareRecordBuffer(int32_t a);
    bool StoreRecordedBuffer(int32_t a, const WaveHeader &header);
    bool WriteCompletedBlock(int32_t a);
    // Copies `frames` frames of input, as the device gave them, into the record tracks of logical
    // buffer a from its frame `first` (from 0) on. Their block then holds sound not yet written.
    bool StoreRecordedFrames(int32_t a, int64_t first, const int16_t *input, int64_t frames);
    // Writes every block that holds stored sound not yet written, whole (as far as the recording
    // goes): the rest of a block holds what the file had there. False when a write failed.
    bool WriteStoredBlocks();
    // Copies `frames` frames of input, as the device gave them, into the record tracks of the
    // recording from its frame `frame` (from 1) on, past the undo journal like any block write;
    // what lies past the recording's end is left out. False when a read or write failed
    // (blockWriteError() says why).
    bool rewriteRecordTracks(int64_t frame, const int16_t *input, int64_t frames);
    // The recording's frame (from 1) the run began at, and the first it may write (the start
    // position, or frame 1): a pre-roll plays the frames between them, which stay as they are.
    int64_t firstFrame() const { return firstFrame_; }
    int64_t punchFrame() const { return punchFrame_; }
    // The frame before which a run that writes within the recording (the overdub) stops
    // writing: the stop position with positions on, else past any frame.
    int64_t punchEnd() const { return punchEnd_; }
    const std::string &blockWriteError() const { return blockWriteError_; }
    // The message shown when a block write failed.
    std::string blockWriteFailureText() const;

protected:
    // A record track chosen, the geometry of channelMode, the recording open for writing: false,
    // with the reason shown, when the run cannot go ahead. withinRecording keeps the block writes
    // inside the recording's former end (the overdub). The run then starts at the start position
    // (or frame 1).
    bool openForWriting(int32_t channelMode, bool withinRecording);
    // Once openForWriting went well: the run begins `frames` before the first frame it may
    // write (never before frame 1), which stays where it was.
    void startBefore(int64_t frames);
    // The blocks (and the mix buffer of a run that plays), shown as the recording buffers when
    // they cannot be had.
    bool allocateBlocks(bool withMixBuffer);
    // The last steps of a run that went well, before the data file closes: the stored buffers of
    // a block the run did not complete are written as whole frames, and a run that wrote makes
    // sure the file it wrote is still the recording of that name. False, with the reason shown
    // naming the file, when either fails.
    bool endBlockWrites();

    // The frame after the last buffer stored so far.
    int64_t storedEnd_ = 1;
    // The record tracks' meters, fed as the input comes in.
    ArrivingInput arriving_ {e_};

private:
    bool writeBlockBytes(PhysicalBlock &block, int64_t bytes);
    // Input samples, as the device gave them (one per channel of each frame), into the record
    // tracks of whole frames at trackData. The device opens mono for every mode but stereo (2),
    // so any other mode stores mono: a mode read from a damaged header must not turn a recording
    // into silence.
    bool copyToRecordTracks(int16_t *trackData, const int16_t *input, int32_t samples);
    // Every block write passes here first: what it is about to overwrite goes into the undo
    // journal (when the engine keeps one) and is on disk before the write.
    bool journalBeforeWrite(int64_t offset, int64_t bytes);
    bool WriteUnfinishedBlock();
    // Why the data file is no longer the recording of that name; empty while it still is.
    std::string recordingLost();

    int64_t firstFrame_ = 1;
    int64_t punchFrame_ = 1;
    int64_t punchEnd_ = INT64_MAX;
    bool writeWithinRecording_ = false; // block writes stop at recordingEnd_ (the overdub)
    int64_t writtenEnd_ = 0; // end of the data file as the run's own block writes left it
    std::string blockWriteError_; // why the last block write failed
    int32_t lastStoredBuffer_ = 0; // its block is not yet written; 0 when none waits
    int64_t lastStoredFrames_ = 0; // whole frames the device brought for lastStoredBuffer_
    bool blocksWritten_ = false; // the run has written to the recording
    std::unique_ptr<JournalStep> undoStep_; // begun at the first block write
    std::vector<bool> unwrittenBlocks_; // by physical block, from 0: StoreRecordedFrames went there
};
