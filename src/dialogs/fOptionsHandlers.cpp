// Loading the pages, the change handlers, the Set Defaults buttons and page turning.

#include "dialogs/fOptions.h"

#include "dialogs/fOptionsFigures.h"
#include "settings/AuthorSetting.h"
#include "settings/SettingKeys.h"
#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

constexpr int pageLeft = 210;
constexpr int hiddenLeft = -20000;
constexpr int pageCount = 3;

// Selects the item showing `value`; with none, the list shows no selection at all.
void selectExactly(QComboBox *list, const QString &value)
{
    list->setCurrentIndex(-1);
    OvGen::SelectItemInListBox(list, value, -1);
}

int itemAsInt(const QComboBox *list, int index)
{
    return parseInt(list->itemText(index)).value_or(0);
}

} // namespace

void fOptions::connectControls()
{
    // Only signals the user raises are connected (a pick from a list, an edit, a click), so the
    // selections and texts the dialog sets while loading never reach the store.
    connect(tbsOptions, &QTabBar::currentChanged, this, &fOptions::showPage);
    connect(cRecordDelay, &QComboBox::activated, this, &fOptions::recordDelayChosen);
    connect(cNoOfTracks, &QComboBox::activated, this, &fOptions::noOfTracksChosen);
    connect(cSampleRate, &QComboBox::activated, this, &fOptions::sampleRateChosen);
    connect(tAuthor, &QLineEdit::textEdited, this, &fOptions::authorEdited);
    connect(tTimeSlice, &QLineEdit::textEdited, this, &fOptions::timeSliceEdited);
    connect(cNoOfBuffers, &QComboBox::activated, this, &fOptions::noOfBuffersChosen);
    connect(cBlockSize, &QComboBox::activated, this, &fOptions::blockSizeChosen);
    connect(chWindowsFileBuffering, &QCheckBox::clicked, this,
            &fOptions::windowsFileBufferingClicked);
    connect(cSetDefaultsGeneral, &QPushButton::clicked, this, &fOptions::setGeneralDefaults);
    connect(cSetDefaultsDefaults, &QPushButton::clicked, this, &fOptions::setDefaultsDefaults);
    connect(cSetDefaultsPerformance, &QPushButton::clicked, this,
            &fOptions::setPerformanceDefaults);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void fOptions::LoadGeneralPage()
{
    const int delay = m_settings.readInt(SettingKeys::RecordDelay, ReaderDefaults::RecordDelay);
    selectExactly(cRecordDelay, formatInt(delay));
    loadUndoBudget();
}

void fOptions::LoadDefaultsPage()
{
    SampleRate = m_settings.readInt(SettingKeys::SampleRate, ReaderDefaults::SampleRate);
    selectExactly(cSampleRate, formatInt(SampleRate));
    // Without a match the list keeps the "8" that filling it selected.
    const int tracks = m_settings.readInt(SettingKeys::NoOfTracks, ReaderDefaults::NoOfTracks);
    OvGen::SelectItemInListBox(cNoOfTracks, formatInt(tracks), -1);
    // The box shows the author new recordings will get.
    tAuthor->setText(storedAuthor(m_settings));
}

void fOptions::LoadPerformancePage()
{
    TimeSlice = m_settings.readFloat(SettingKeys::TimeSlice, ReaderDefaults::TimeSlice);
    tTimeSlice->setText(formatFloat(TimeSlice));
    NoOfBuffers = m_settings.readInt(SettingKeys::NoOfBuffers, ReaderDefaults::NoOfBuffers);
    selectExactly(cNoOfBuffers, formatInt(NoOfBuffers));
    WindowsFileBuffering = m_settings.readBool(SettingKeys::WindowsFileBuffering,
                                               ReaderDefaults::WindowsFileBuffering);
    chWindowsFileBuffering->setChecked(WindowsFileBuffering);
    FillBlockSizeList(cBlockSize, NoOfBuffers);
    BlockSize = m_settings.readInt(SettingKeys::BlockSize, ReaderDefaults::BlockSize);
    selectExactly(cBlockSize, formatInt(BlockSize));
}

void fOptions::ShowBufferFigures()
{
    lBuffersPerSec->setText(buffersPerSecondText(NoOfBuffers, TimeSlice));
    lOverallBufferSize->setText(overallBufferSizeText(TimeSlice, SampleRate));
}

void fOptions::recordDelayChosen(int index)
{
    m_settings.save(SettingKeys::RecordDelay, cRecordDelay->itemText(index));
}

void fOptions::noOfTracksChosen(int index)
{
    m_settings.save(SettingKeys::NoOfTracks, cNoOfTracks->itemText(index));
}

void fOptions::sampleRateChosen(int index)
{
    m_settings.save(SettingKeys::SampleRate, cSampleRate->itemText(index));
}

void fOptions::authorEdited(const QString &text)
{
    m_settings.save(SettingKeys::Author, text.trimmed());
}

void fOptions::timeSliceEdited(const QString &text)
{
    // Half-typed and out-of-range durations are ignored without a word: the box keeps the text
    // and the last good value stays stored.
    const std::optional<float> seconds = acceptedTimeSlice(text);
    if (!seconds) {
        return;
    }
    TimeSlice = *seconds;
    m_settings.saveFloat(SettingKeys::TimeSlice, TimeSlice);
    ShowBufferFigures();
}

void fOptions::noOfBuffersChosen(int index)
{
    const int buffers = itemAsInt(cNoOfBuffers, index);
    FillBlockSizeList(cBlockSize, buffers);
    // A stored block size that does not divide the new count shows no selection and stays stored;
    // the runs then use the largest block size that does divide it.
    const int stored = m_settings.readInt(SettingKeys::BlockSize, ReaderDefaults::BlockSize);
    selectExactly(cBlockSize, formatInt(stored));
    NoOfBuffers = buffers;
    m_settings.saveInt(SettingKeys::NoOfBuffers, NoOfBuffers);
    ShowBufferFigures();
}

void fOptions::blockSizeChosen(int index)
{
    BlockSize = itemAsInt(cBlockSize, index);
    m_settings.saveInt(SettingKeys::BlockSize, BlockSize);
}

void fOptions::windowsFileBufferingClicked(bool ticked)
{
    WindowsFileBuffering = ticked;
    m_settings.saveBool(SettingKeys::WindowsFileBuffering, WindowsFileBuffering);
}

void fOptions::setGeneralDefaults()
{
    m_settings.save(SettingKeys::RecordDelay, QString::fromLatin1(SystemDefaults::RecordDelay));
    m_settings.saveInt(SettingKeys::UndoBudget, ReaderDefaults::UndoBudgetMiB);
    LoadGeneralPage();
}

void fOptions::setDefaultsDefaults()
{
    // The author is the user's name, not a setting with a default.
    m_settings.save(SettingKeys::NoOfTracks, QString::fromLatin1(SystemDefaults::NoOfTracks));
    m_settings.save(SettingKeys::SampleRate, QString::fromLatin1(SystemDefaults::SampleRate));
    LoadDefaultsPage();
    // The size figure follows the rate the page has just reloaded.
    ShowBufferFigures();
}

void fOptions::setPerformanceDefaults()
{
    m_settings.save(SettingKeys::NoOfBuffers, QString::fromLatin1(SystemDefaults::NoOfBuffers));
    m_settings.save(SettingKeys::WindowsFileBuffering,
                    QString::fromLatin1(SystemDefaults::WindowsFileBuffering));
    m_settings.save(SettingKeys::TimeSlice, QString::fromLatin1(SystemDefaults::TimeSlice));
    m_settings.save(SettingKeys::BlockSize, QString::fromLatin1(SystemDefaults::BlockSize));
    LoadPerformancePage();
    ShowBufferFigures();
}

fOptions::Page fOptions::currentPage() const
{
    return static_cast<Page>(tbsOptions->currentIndex());
}

void fOptions::showPage(int page)
{
    // A hidden page stays in place out of sight, disabled so that the focus chain skips it.
    for (int i = 0; i < pageCount; ++i) {
        const bool shown = i == page;
        pages[i]->move(shown ? twipsToPixels(pageLeft, this) : twipsToPixels(hiddenLeft, this),
                       pages[i]->y());
        pages[i]->setEnabled(shown);
    }
    if (tbsOptions->currentIndex() != page) {
        tbsOptions->setCurrentIndex(page);
    }
}

void fOptions::watchKeys()
{
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>()) {
        child->installEventFilter(this);
    }
}

bool fOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            showPage((tbsOptions->currentIndex() + 1) % pageCount);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
