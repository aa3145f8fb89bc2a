#include "cli/CliHost.h"

#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "wave/WaveService.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace {

constexpr std::chrono::milliseconds tickPeriod {5000};
// While a bar shows the position, the run comes round this often at least, so the position it
// draws is never further behind the frame being heard.
constexpr std::chrono::milliseconds shownPositionSleep {10};

} // namespace

CliHost::CliHost(WaveService *service)
    : service_(service)
{
}

void CliHost::yield(std::chrono::milliseconds maxSleep)
{
    if (progress_ != nullptr && progress_->enabled()) {
        maxSleep = std::min(maxSleep, shownPositionSleep);
    }
    if (service_ != nullptr) {
        service_->waitForCompletion(maxSleep);
    } else if (maxSleep.count() > 0) {
        std::this_thread::sleep_for(maxSleep);
    }
    if (onYield_) {
        onYield_();
    }
}

void CliHost::remark(const std::string &text)
{
    messageBox(text, MessageButtons::Ok);
}

MessageResult CliHost::messageBox(const std::string &text, MessageButtons buttons)
{
    // Wipes the progress display first, or the message would be mixed up with it.
    if (progress_ != nullptr) {
        progress_->clear();
    }
    std::string line = text;
    // The engine's texts may end in CR LF, as a message box shows them.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::cerr << "tamrix-cli: " << terminalSafe(line);
    if (buttons == MessageButtons::YesNo) {
        std::cerr << " [answered No]";
    }
    std::cerr << std::endl;
    return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

int CliHost::clockTicks() const
{
    // The division drops part periods: 12 seconds after a reset to 3, the result is 3 + 2 = 5.
    return ticksAtReset_ + int((std::chrono::steady_clock::now() - resetAt_) / tickPeriod);
}

void CliHost::setClockTicks(int ticks)
{
    ticksAtReset_ = ticks;
    resetAt_ = std::chrono::steady_clock::now();
}
