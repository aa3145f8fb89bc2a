#pragma once

#include "engine/EngineHost.h"

#include <functional>

struct AppState;
class Prompter;
class QString;
class QWidget;
class WaveService;

// The engine's host inside the program's window. yield lets the window handle what is pending
// (STOP, faders, selectors, the clock) and then sleeps on the wave service until a device buffer
// comes back, for at most 10 ms, so the window answers quickly and nothing spins. The coarse
// clock is the application state's ClockTicks, which the main window's Clock timer raises.
class GuiHost final : public EngineHost
{
public:
    GuiHost(AppState &state, Prompter &prompter, WaveService *service);

    void yield(std::chrono::milliseconds maxSleep) override;
    MessageResult messageBox(const std::string &text, MessageButtons buttons) override;
    int clockTicks() const override;
    void setClockTicks(int ticks) override;
    // Handed to what setOnRemark() gave: the window's status line.
    void remark(const std::string &text) override;
    void setOnRemark(std::function<void(const QString &)> onRemark)
    {
        m_onRemark = std::move(onRemark);
    }

    // The window the engine's message boxes are modal to (none: the application).
    void setMessageParent(QWidget *parent) { m_parent = parent; }

    // The longest sleep of one yield: short enough that a click is answered at once.
    static constexpr std::chrono::milliseconds longestSleep {10};

private:
    AppState &m_state;
    Prompter &m_prompter;
    WaveService *m_service;
    QWidget *m_parent = nullptr;
    std::function<void(const QString &)> m_onRemark;
};
