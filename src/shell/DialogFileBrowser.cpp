/*
 * Answers the questions for a new recording, an existing one and a mixdown by running a file
 * dialog and copying its answers into a plain result. Each call builds its own dialog, so no
 * choice is carried from one question to the next through this object.
 */
#include "shell/DialogFileBrowser.h"

#include "dialogs/fNewFile.h"

namespace {

FileBrowserResult resultsOf(const fNewFile &dialog)
{
    // The copy is made while the dialog still exists; it is a local of the calling method and is
    // gone once that returns. Title, track count and rate are copied for every question, though
    // they have meaning only for a new recording.
    FileBrowserResult result;
    result.Cancel = dialog.Cancel();
    result.Filename = dialog.Filename();
    result.Dirname = dialog.Dirname();
    result.Title = dialog.Title();
    result.NoOfTracks = dialog.NoOfTracks();
    result.SampleRate = dialog.SampleRate();
    return result;
}

} // namespace

DialogFileBrowser::DialogFileBrowser(EngineHost &host, SettingsStore &settings,
                                     const QString &programDirectory)
    : m_host(host)
    , m_settings(settings)
    , m_programDirectory(programDirectory)
{
}

FileBrowserResult DialogFileBrowser::ShowNew(QWidget *parent)
{
    fNewFile dialog(m_host, m_settings, m_programDirectory, parent);
    dialog.ShowNew();
    return resultsOf(dialog);
}

FileBrowserResult DialogFileBrowser::ShowOpen(QWidget *parent)
{
    fNewFile dialog(m_host, m_settings, m_programDirectory, parent);
    dialog.ShowOpen();
    return resultsOf(dialog);
}

FileBrowserResult DialogFileBrowser::ShowMixdown(QWidget *parent)
{
    fNewFile dialog(m_host, m_settings, m_programDirectory, parent);
    dialog.ShowMixdown();
    return resultsOf(dialog);
}
