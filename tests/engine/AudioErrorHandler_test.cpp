/*
 * Checks the wording of audio result codes at two levels. A table compares audioErrorText code by
 * code, then the handler tests compare the whole line built around that text, once through an
 * engine whose RunHost collects the messages and once straight from audioErrorMessage. A zero code
 * must come back as true with nothing shown, and a failing one as false.
 */
#include "RunTestSupport.h"
#include "engine/AudioErrorText.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase
{
    MMRESULT rc;
    const char *text;
};

class AudioErrorTexts : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(AudioErrorTexts, EveryCodeHasItsWords)
{
    EXPECT_EQ(audioErrorText(GetParam().rc), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioErrorTexts,
    testing::Values(
        ErrorCase {1, "Unspecified Error."}, ErrorCase {2, "device ID out of range"},
        ErrorCase {3, "driver failed enable"}, ErrorCase {4, "device already allocated"},
        ErrorCase {5, "device handle is invalid"}, ErrorCase {6, "no device driver present"},
        ErrorCase {7, "memory allocation error"}, ErrorCase {8, "function isn't supported"},
        ErrorCase {9, "error value out of range"}, ErrorCase {10, "invalid flag passed"},
        ErrorCase {11, "invalid parameter passed"}, ErrorCase {32, "unsupported wave format"},
        ErrorCase {33, "still something playing"}, ErrorCase {34, "header not prepared"},
        ErrorCase {35, "last error in range"},
        // Codes between and beyond the two ranges, and negative ones.
        ErrorCase {12, "Unknown MM Error!"}, ErrorCase {31, "Unknown MM Error!"},
        ErrorCase {36, "Unknown MM Error!"}, ErrorCase {-1, "Unknown MM Error!"},
        ErrorCase {INT32_MIN, "Unknown MM Error!"}));

TEST(AudioErrorHandler, ShowsTheWholeMessageOnceAndFails)
{
    runtest::RunHost host;
    OvWaveMultitrack engine(host);
    // Set right before the call because the message reports errno in upper-case hexadecimal: 31
    // must come out as 1F.
    errno = 0x1F;
    EXPECT_FALSE(engine.AudioErrorHandler(MMSYSERR_ALLOCATED, "waveOutOpen"));
    ASSERT_EQ(host.messages.size(), 1u);
    // A code that is not negative has a blank where its sign would be.
    EXPECT_EQ(host.messages[0],
              "Error In waveOutOpen, rc=  4, MSG= device already allocated, LastDllError= 1F, "
              "Source= \r\n");
}

TEST(AudioErrorHandler, NegativeCodeCarriesItsSign)
{
    // The sign fills the place of the blank, so "rc= -7" is as long as "rc=  4". The empty source
    // still leaves its blank before the line end.
    EXPECT_EQ(audioErrorMessage(-7, "waveOutWrite 3", 0, ""),
              "Error In waveOutWrite 3, rc= -7, MSG= Unknown MM Error!, LastDllError= 0, "
              "Source= \r\n");
}

TEST(AudioErrorHandler, SuccessShowsNothing)
{
    runtest::RunHost host;
    OvWaveMultitrack engine(host);
    EXPECT_TRUE(engine.AudioErrorHandler(MMSYSERR_NOERROR, "waveOutOpen"));
    EXPECT_TRUE(OvWaveMultitrack::AudioErrorHandlerQuiet(MMSYSERR_NOERROR, "waveOutOpen"));
    // The quiet variant is static and is given no host, so a failing code shows up in the return
    // value alone and the message list stays empty.
    EXPECT_FALSE(OvWaveMultitrack::AudioErrorHandlerQuiet(MMSYSERR_NODRIVER, "waveOutOpen"));
    EXPECT_TRUE(host.messages.empty());
}

} // namespace
