#pragma once

// What the main window's tests share: a prompter that answers from a script, a file browser that
// answers without a dialog, and a fixture that builds the window on a private settings store.

#include "controls/ZTwoWaySwitch.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/SettingsStore.h"
#include "shell/DialogFileBrowser.h"
#include "shell/FileBrowser.h"
#include "shell/GuiHost.h"
#include "shell/Prompter.h"
#include "shell/WindowCommands.h"
#include "shell/fMain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

// Readable failures for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace shelltest {

// Records every message; questions take the next scripted answer (No when none is left).
class ScriptedPrompter final : public Prompter
{
public:
    MessageResult message(QWidget *, const QString &text, MessageButtons buttons,
                          Icon icon) override
    {
        messages.push_back(text);
        icons.push_back(icon);
        if (onMessage) {
            onMessage(text);
        }
        if (buttons == MessageButtons::Ok) {
            return MessageResult::Ok;
        }
        if (answers.empty()) {
            return MessageResult::No;
        }
        const MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beep() override { ++beeps; }

    std::vector<QString> messages;
    std::vector<Icon> icons;
    std::deque<MessageResult> answers;
    std::function<void(const QString &)> onMessage;
    int beeps = 0;
};

// Answers each question of the window with the next result given, Cancel when none is left.
class ScriptedFileBrowser final : public FileBrowser
{
public:
    FileBrowserResult ShowNew(QWidget *) override { return next("new"); }
    FileBrowserResult ShowOpen(QWidget *) override { return next("open"); }
    FileBrowserResult ShowMixdown(QWidget *) override { return next("mixdown"); }
    FileBrowserResult ShowSoundFile(QWidget *, const QString &) override { return next("sound"); }
    FileBrowserResult ShowExport(QWidget *, const QString &, const QString &) override
    {
        return next("export");
    }

    static FileBrowserResult chosen(const QString &path)
    {
        FileBrowserResult result;
        result.Cancel = false;
        result.Dirname = QFileInfo(path).absolutePath();
        result.Filename = QFileInfo(path).fileName();
        return result;
    }

    std::deque<FileBrowserResult> results;
    std::vector<const char *> asked;

private:
    FileBrowserResult next(const char *mode)
    {
        asked.push_back(mode);
        if (results.empty()) {
            return {};
        }
        FileBrowserResult result = results.front();
        results.pop_front();
        return result;
    }
};

class CountingWindows final : public WindowCommands
{
public:
    void showWaveform(QWidget *) override { ++waveforms; }
    void showOptions(QWidget *) override { ++options; }
    void showSoundCard(QWidget *) override { ++soundCards; }
    void showHelp(QWidget *) override { ++helps; }
    void showAbout(QWidget *) override { ++abouts; }
    void closeLastWaveform() override { ++waveformsClosed; }
    int waveforms = 0;
    int options = 0;
    int soundCards = 0;
    int helps = 0;
    int abouts = 0;
    int waveformsClosed = 0;
};

// A main window on a settings store of its own in a temporary folder, with the devices the test
// says are there and working. The window is built by load() so a test can seed the store first.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        state.RecordingsDirectory = folder.filePath(QStringLiteral("recordings/"));
        state.WaveInDeviceCount = 1;
        state.WaveOutDeviceCount = 1;
        state.InputOK = state.OutputOK = state.FullDuplexOK = state.FullDuplex = true;
        // Runs start at once, keep their record selectors and show no levels unless a test
        // turns that on: the window shows what is stored even before a recording is open.
        for (SettingKey key :
             {SettingKeys::DelayedRecording, SettingKeys::SafeRecord, SettingKeys::PlaybackMeters}) {
            settings.save(key, QStringLiteral("False"));
        }
    }

    void TearDown() override
    {
        window.reset();
        dialogBrowser.reset();
        host.reset();
    }

    void load(WaveService *service = nullptr)
    {
        Prompter &prompter = realPrompter ? static_cast<Prompter &>(*realPrompter) : this->prompter;
        host = std::make_unique<GuiHost>(state, prompter, service);
        FileBrowser *files = &browser;
        if (useFileDialog) {
            dialogBrowser = std::make_unique<DialogFileBrowser>(*host, settings, folder.path());
            files = dialogBrowser.get();
        }
        const ShellServices services {settings, state, service, *host, prompter, *files, windows};
        window = std::make_unique<fMain>(services);
        window->Form_Load();
        window->show();
    }

    QString file(const QString &name) const { return folder.filePath(name); }

    template<typename T = ZTwoWaySwitch> T *control(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    template<typename T = ZTwoWaySwitch> T *control(const char *name, int track) const
    {
        return control<T>(QLatin1String(name) + QLatin1Char('_') + QString::number(track));
    }
    QAction *tool(const char *key) const { return control<QAction>(QLatin1String(key)); }
    void click(QWidget *target) { QTest::mouseClick(target, Qt::LeftButton); }
    void click(const char *name) { click(control(QLatin1String(name))); }
    void click(const char *name, int track) { click(control(name, track)); }

    OvWaveMultitrack &engine() const
    {
        EXPECT_NE(window->CurrentRecording(), nullptr);
        return *window->CurrentRecording();
    }

    static bool useConfigIn(const QTemporaryDir &dir)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir.filePath(QStringLiteral("config")));
        return true;
    }

    QTemporaryDir folder;
    // The store reads its path when it is made, so the path is set just before.
    bool configSet = useConfigIn(folder);
    SettingsStore settings;
    AppState state;
    ScriptedPrompter prompter;
    // The real message boxes instead of the scripted answers, for tests that press their keys.
    std::unique_ptr<QtPrompter> realPrompter;
    ScriptedFileBrowser browser;
    // The real file browser dialog instead of the scripted answers.
    bool useFileDialog = false;
    std::unique_ptr<DialogFileBrowser> dialogBrowser;
    CountingWindows windows;
    std::unique_ptr<GuiHost> host;
    std::unique_ptr<fMain> window;
};

} // namespace shelltest
