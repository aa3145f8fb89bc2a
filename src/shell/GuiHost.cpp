/*
 * Lets the engine run inside the window's event loop: it yields to pending events, then waits
 * briefly for sound buffers, and passes messages, remarks and the coarse clock to the prompter, a
 * callback and the application state.
 */
#include "shell/GuiHost.h"

#include "settings/AppState.h"
#include "shell/Prompter.h"
#include "wave/WaveService.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <thread>

GuiHost::GuiHost(AppState &state, Prompter &prompter, WaveService *service)
    : m_state(state)
    , m_prompter(prompter)
    , m_service(service)
{
}

void GuiHost::yield(std::chrono::milliseconds maxSleep)
{
    // Events are handled before the sleep and even when maxSleep is zero, so a click is not held
    // up by the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A request of 50 ms sleeps at most 10, one of 3 ms at most 3.
    const std::chrono::milliseconds sleep = std::min(maxSleep, longestSleep);
    if (sleep.count() <= 0) {
        return;
    }
    if (m_service != nullptr) {
        m_service->waitForCompletion(sleep);
    } else {
        // With no wave service there is no buffer to wait for, but the sleep still keeps a calling
        // loop from spinning.
        std::this_thread::sleep_for(sleep);
    }
}

MessageResult GuiHost::messageBox(const std::string &text, MessageButtons buttons)
{
    return m_prompter.message(m_parent, QString::fromStdString(text), buttons);
}

void GuiHost::remark(const std::string &text)
{
    // Calling an empty std::function would throw, so remarks are dropped until a callback is set.
    if (m_onRemark) {
        m_onRemark(QString::fromStdString(text));
    }
}

int GuiHost::clockTicks() const
{
    return m_state.ClockTicks;
}

void GuiHost::setClockTicks(int ticks)
{
    m_state.ClockTicks = ticks;
}
