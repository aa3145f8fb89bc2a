// An open after the PipeWire server has gone, through the native backend and through PortAudio's
// devices on it, each found while the server ran: the device is not there, and the open says so
// (MMSYSERR_NODRIVER, which the runs tell as a sound server that went away), never that the
// format is wrong. Runs on a server of its own (the "pipewire_vanish" fixture), which it stops and
// starts again.

#include "HeaderBuffer.h"
#include "wave/WaveService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string fixture(const char *what)
{
    const char *script = std::getenv("TAMRIX_PIPEWIRE_SCRIPT");
    const char *dir = std::getenv("TAMRIX_PIPEWIRE_DIR");
    if (script == nullptr || dir == nullptr)
        return {};
    return "'" + std::string(script) + "' " + what + " '" + dir + "' >/dev/null";
}

class OpenAfterTheServerWent : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fixture("start").empty())
            << "run this test as a client of the private server: scripts/pipewire-fixture.sh run";
        ASSERT_EQ(std::system(fixture("start").c_str()), 0);
    }
    void TearDown() override { std::system(fixture("start").c_str()); }
};

TEST_P(OpenAfterTheServerWent, SaysTheDeviceIsNotThere)
{
    ASSERT_EQ(::setenv("TAMRIX_AUDIO", GetParam(), 1), 0);
    const std::unique_ptr<WaveService> service = WaveService::create();
    const uint32_t outputs = service->waveOutGetNumDevs();
    const uint32_t inputs = service->waveInGetNumDevs();
    ASSERT_GT(outputs, 0u);
    ASSERT_GT(inputs, 0u);
    ASSERT_EQ(std::system(fixture("stop").c_str()), 0);

    const WAVEFORMATEX format = pcmFormat(2, 44100);
    for (int id = WAVE_MAPPER; id < static_cast<int>(outputs); ++id) {
        HWAVEOUT out = 0;
        const MMRESULT rc = service->waveOutOpen(&out, id, &format);
        if (rc == MMSYSERR_NOERROR)
            service->waveOutClose(out);
        EXPECT_EQ(rc, MMSYSERR_NODRIVER) << "output " << id;
    }
    for (int id = WAVE_MAPPER; id < static_cast<int>(inputs); ++id) {
        HWAVEIN in = 0;
        const MMRESULT rc = service->waveInOpen(&in, id, &format);
        if (rc == MMSYSERR_NOERROR)
            service->waveInClose(in);
        EXPECT_EQ(rc, MMSYSERR_NODRIVER) << "input " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, OpenAfterTheServerWent,
                         ::testing::Values("pipewire", "portaudio"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
