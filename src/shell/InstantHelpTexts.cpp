/*
 * Holds the help texts for the window's controls and looks one up by the control's name. The table
 * is a constant hash inside texts(), built by the first lookup and read in place by later ones,
 * and forControl() is the way in. describeControls() is one caller: it takes the track number off
 * a name such as "chRecord_3", asks for "chRecord" and gives the answer to the screen reader as
 * accessible description. Nothing changes once the table is built, so lookups may come in any
 * order.
 */
#include "shell/InstantHelpTexts.h"

#include <QHash>

namespace {

// Each text is one line of the help area; the longer ones are the help content in brief.
const QHash<QString, QString> &texts()
{
    // The key is the control's object name without a track suffix, in its exact spelling: "Stop"
    // instead of "Stopp" would not be found, and the control would silently lose its help. An
    // indexed control needs one entry for its kind, not one per track. Keep the keys unique, since
    // the hash inserts the entries in order and a second one with the same key replaces the first
    // without warning. Neighbouring literals are joined with nothing between them, so the space at
    // a break must stand in one of the two pieces; "lowest-" and "numbered" have none and become
    // one word.
    static const QHash<QString, QString> all {
        {QStringLiteral("MainToolbar"),
         QStringLiteral(
             "Main Toolbar. Controls the main functions of Tamrix, such as opening and closing "
             "existing recordings, creating new ones, mixing, Help, etc.")},
        {QStringLiteral("lTitle"),
         QStringLiteral(
             "TITLE. Displays the title of the currently open recording, which is in effect the "
             "file name of the recording on disk with the .OVW extension removed.")},
        {QStringLiteral("lHelp"),
         QStringLiteral(
             "HELP display area. Displays instant help information when the mouse is moved over a "
             "control. In many cases this inromation will be sufficient to obviate the need to use"
             " the help file for the product.")},
        {QStringLiteral("chRecord"),
         QStringLiteral(
             "RECORD DESTINATION button. When pressed, selects a track as a target for sound input"
             " from the soundcard during recording. No more than two tracks can be selected at a "
             "time, one for each channel of the soundcard input. The left input channel always "
             "goes to the lowest-numbered selected track and the right channel to the other one: "
             "with tracks 3 and 6 selected, the left channel is recorded on track 3 and the right "
             "channel on track 6.")},
        {QStringLiteral("chMonitor"),
         QStringLiteral(
             "INPUT MONITOR button. Lets you hear the sound input of a track set to record through "
             "the soundcard output, with the track's volume fader and pan, while you record or "
             "overdub. Each press steps on: M on a dark face is off; M on green is on, heard "
             "whenever the track is set to record; A is automatic, heard while REC is down and "
             "while recording. The input is never recorded into other tracks or mixdowns.")},
        {QStringLiteral("chPlayback"),
         QStringLiteral(
             "PLAYBACK SOURCE button. When pressed, selects this track as a playback source to be "
             "mixed into the playback stream during playback / editing. No sound is heard from any"
             " track when this button is up (off). When pressed (on), use the pan and volume "
             "faders to obtain the desired sound level.")},
        {QStringLiteral("ChannelPan"),
         QStringLiteral(
             "PLAYBACK PAN CONTROL. Moves the track from left to right in the stereo soundstage. "
             "Centre position gives 50/50 proportion of left and right. Graduated in 64 linear "
             "steps.")},
        {QStringLiteral("ChannelMeter"),
         QStringLiteral(
             "PLAYBACK LEVEL METERS. Show the peak signal strength of the recorded signal for each"
             " track. The meters work during playback and editing, and are turned on and off with "
             "the METERS button; the FAST METERS button makes them estimate the peak from a sample"
             " of the sound, which costs less processing power. The scale is linear, the red bars "
             "showing levels above half of full scale. A track set to record shows the input "
             "instead, from REC down until the take ends; the highest bar stays lit for a moment "
             "and a red frame, cleared by a click, tells that the sound clipped. The meters are "
             "updated once for every buffer of sound, so how quickly they respond during a run "
             "depends on the buffer settings made in OPTIONS.")},
        {QStringLiteral("ChannelVolume"),
         QStringLiteral(
             "PLAYBACK LEVEL CONTROL (FADER). Sets the sound level for each track in the mix "
             "during playback and editing (has no effect on record levels (which are controlled by"
             " external mixer software). The control is linear and graduated in 256 levels.")},
        {QStringLiteral("Play"),
         QStringLiteral(
             "PLAY button. Begins either playback or recording, depending on the setting of the "
             "REC button (to its immediate left). Once pressed, this button is disabled and "
             "cannot be pressed again - use the STOP button to interrupt playback/recording once "
             "it is started.")},
        {QStringLiteral("RecordSelect"),
         QStringLiteral(
             "REC button. Works in conjunction with the PLAY button, switching between playback "
             "and record modes. To record, first select one or two tracks with their record "
             "destination buttons, then press REC (its light comes on and the PLAY button turns "
             "red) and then PLAY. The two-key start prevents accidental recordings. If the "
             "recording already holds sound and the soundcard can play and record at once, the "
             "selected tracks are recorded while the others play (editing); otherwise a plain "
             "recording is made. REC pops out again after every recording or editing session, so "
             "that the next press of PLAY starts a playback; press it again before each new take. "
             "REC cannot be pressed when the recording is write protected or the soundcard has no "
             "working input.")},
        {QStringLiteral("Stopp"),
         QStringLiteral(
             "STOP button. Stops (interrupts) playback or recording. Note that there will be a "
             "slight delay between pressing this button and the cessation of playback/recording. "
             "This is perfectly normal.")},
        {QStringLiteral("PositioningSwitch"),
         QStringLiteral(
             "POSITION button. Turns the position controls on and off. When on, playback, "
             "recording and editing begin at the point set with the Start slider and end at the "
             "point set with the Stop slider, instead of running from the beginning to the end of "
             "the recording. The times beside the sliders show the positions in minutes and "
             "seconds. When off, the sliders are disabled and every run starts at the beginning.")},
        {QStringLiteral("SafeRecord"),
         QStringLiteral(
             "SAFE RECORD button. When set, causes all the record buttons to pop up after a "
             "recording session is finished. The tracks just recorded are then no longer selected "
             "for recording, so that a second press of REC and PLAY cannot record over them by "
             "mistake; to record again you must deliberately select the destination tracks once "
             "more. When this button is off, the record selection stays as it was after each "
             "recording. The setting is remembered between sessions.")},
        {QStringLiteral("DelayedRecording"),
         QStringLiteral(
             "DELAYED RECORDING button. When set, recording or editing does not begin immediately "
             "the play is pressed, but after a pre-determined number of seconds (set in OPTIONS), "
             "during which a countdown is shown on screen. This gives you time to get to your "
             "instrument. The countdown can be cut short: press Start Now in the countdown window "
             "to begin at once, or Escape to call the recording off. The setting is remembered "
             "between sessions.")},
        {QStringLiteral("PlaybackMeters"),
         QStringLiteral(
             "METERS button. Turns the channel peak level meters on and off. When on, the meter of"
             " each track shows its peak level during playback and editing. Turning the meters off"
             " saves some processing power, which may help a slow computer keep up with the sound "
             "card when many tracks play; the meters are cleared at once. The setting is "
             "remembered between sessions and applies to every run.")},
        {QStringLiteral("FastMeters"),
         QStringLiteral(
             "FAST METERS button. When turned on this function causes the peak level meters to "
             "take a statistical average of the waveform rather than look up every single sound "
             "sample - this reduces load on the CPU at the expense of slightly reduced accuracy. "
             "On is the recommended setting.")},
        {QStringLiteral("RecordChannels"),
         QStringLiteral(
             "RECORD MONO/STEREO button. Controls the mono/stereo setting of the soundcard input "
             "during recording. In STEREO, the left input channel is recorded onto the lowest-"
             "numbered selected track and the right channel onto the other selected track. In "
             "MONO, only the left channel is taken from the soundcard, which suits a single "
             "microphone or instrument plugged into the left input socket of the soundcard. The "
             "setting is stored with the recording.")},
        {QStringLiteral("PlaybackChannels"),
         QStringLiteral(
             "PLAYBACK MONO/STEREO button. Controls the mono/stereo setting of the soundcard "
             "output during playback/recording. In STEREO, each track is placed between the left "
             "and right speakers by its pan control, and the mix is played on both channels of the"
             " soundcard. In MONO, the pan controls have no effect and all tracks are mixed into a"
             " single channel, which is useful to check how a mix sounds on a mono system or to "
             "save processing power. The setting is stored with the recording and also applies to "
             "mixdowns.")},
        {QStringLiteral("ProtectTab"),
         QStringLiteral(
             "PROTECT TAB button. Use this to write protect your recordings. Like the plastic tab "
             "of a tape cassette, pressing it protects the open recording, and the tab then shows "
             "the word PROTECTED. A protected recording can still be played and mixed down, but it"
             " cannot be recorded on or erased: the REC and Erase buttons are disabled and any "
             "record selections are released. To remove the protection, press the tab again; you "
             "are asked to confirm, When you confirm, the recording is closed automatically, so "
             "that you have to deliberately re-open it before recording on it again. The "
             "protection is stored in the recording file itself, so it stays in force whenever and"
             " wherever the file is opened again.")},
    };
    // The reference stays valid after the return because the table is static: it is filled the
    // first time control reaches its declaration, once even if two threads arrive together, and
    // lives until the program's static objects are destroyed. Callers get it const, so a lookup
    // can neither add an entry for an unknown name nor change a text that other callers read. The
    // texts are QStringLiterals, whose characters sit in the program's constant data, so filling
    // the hash does not copy them.
    return all;
}

} // namespace

// Gives the help text for a control name, or an empty string for a name the table lacks, so a
// caller tests isEmpty() and needs no error path. describeControls() relies on this: without a
// text, a label falls back to its tool tip and another control's description is left as it was.
// "Position", "PositionStop" and "TrackStrip", for instance, have spoken names there but no entry
// here. The name is taken as it comes: "ChannelPan_2" finds nothing, so the caller must cut it to
// "ChannelPan" first.
QString InstantHelpTexts::forControl(const QString &controlName)
{
    // value() returns a default-constructed QString for a missing key and leaves the hash as it
    // was, where operator[] on a hash that is not const would insert an empty entry. The result is
    // returned by value, so the caller may edit it without touching the table, and Qt copies the
    // characters only when such an edit happens. For example, "Play" returns the text that begins
    // "PLAY button.", while "play" returns an empty string, because keys are compared with case.
    return texts().value(controlName);
}
