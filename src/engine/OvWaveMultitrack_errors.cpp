// Wave-service result codes in words, shown to the user where a call fails.

#include "engine/OvWaveMultitrack.h"

#include "engine/AudioErrorText.h"

bool OvWaveMultitrack::AudioErrorHandler(MMRESULT rc, const std::string &fcnName,
                                         const std::string &lead)
{
    // Taken before anything here can overwrite it.
    const int lastError = errno;
    if (rc == MMSYSERR_NOERROR) {
        return true;
    }
    // The wave service keeps no error text of its own, so no source is ever recorded and that
    // part of the message stays empty.
    const std::string text = audioErrorMessage(rc, fcnName, lastError, std::string());
    host_.messageBox(lead.empty() ? text : lead + "\n" + text, MessageButtons::Ok);
    return false;
}

bool OvWaveMultitrack::AudioErrorHandlerQuiet(MMRESULT rc, const std::string &)
{
    return rc == MMSYSERR_NOERROR;
}
