// The tempo and click dialog: what it shows for the recording's tempo and the stored settings,
// what each change stores or hands on, and that looking without touching changes nothing.

#include "dialogs/fTempo.h"
#include "settings/ClickStore.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Googletest builds a new fixture for each test, so each test starts with its own empty settings
// folder and sees nothing another test stored.
class TempoDialog : public testing::Test
{
protected:
    // Looks a control up by both type and object name. A value-returning function cannot use
    // ASSERT, so a wrong name only records a failure here and the caller still dereferences the
    // null.
    template<typename T> T *control(fTempo &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Must stay declared before settings, whose path is built from it; members initialise in
    // declaration order.
    QTemporaryDir folder;
    SettingsStore settings {folder.filePath(QStringLiteral("Tamrix.conf"))};
};

TEST_F(TempoDialog, ShowsWhatIsKeptAndStoresEachChange)
{
    saveClickSettings(settings, {true, 30, 2, 1.5, 3});
    // Tempo counts hundredths of a beat per minute, so 9250 shows as 92.5 and the 133.33 entered
    // below comes back as 13333.
    fTempo dialog(settings, Tempo {9250, 3});
    std::vector<std::optional<Tempo>> tempos;
    std::vector<ClickSettings> clicks;
    QObject::connect(&dialog, &fTempo::tempoChanged,
                     [&](const std::optional<Tempo> &tempo) { tempos.push_back(tempo); });
    QObject::connect(&dialog, &fTempo::clickChanged,
                     [&](const ClickSettings &click) { clicks.push_back(click); });
    EXPECT_EQ(dialog.tempo(), (Tempo {9250, 3}));
    const ClickSettings shown = dialog.click();
    EXPECT_TRUE(shown.on);
    EXPECT_EQ(shown.level, 30);
    EXPECT_EQ(shown.countInBars, 2);
    EXPECT_DOUBLE_EQ(shown.preRollSeconds, 1.5);
    EXPECT_EQ(shown.preRollBars, 3);
    EXPECT_TRUE(tempos.empty() && clicks.empty()) << "showing the values changed them";

    control<QDoubleSpinBox>(dialog, "tTempo")->setValue(133.33);
    control<QSpinBox>(dialog, "tBeats")->setValue(16);
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(tempos.back(), (Tempo {13333, 16}));
    control<QCheckBox>(dialog, "cTempoSet")->setChecked(false);
    EXPECT_EQ(tempos.back(), std::nullopt);
    EXPECT_FALSE(control<QDoubleSpinBox>(dialog, "tTempo")->isEnabled());

    control<QCheckBox>(dialog, "cClick")->setChecked(false);
    control<QSpinBox>(dialog, "tClickLevel")->setValue(80);
    control<QComboBox>(dialog, "cCountIn")->setCurrentIndex(0);
    control<QDoubleSpinBox>(dialog, "tPreRollSeconds")->setValue(10);
    control<QSpinBox>(dialog, "tPreRollBars")->setValue(1);
    // One signal per control touched. Each new value differs from the one shown (30 to 80, 2 to 0,
    // 1.5 to 10, 3 to 1), since Qt reports no change when a value is set again.
    ASSERT_EQ(clicks.size(), 5u);
    // Read from the store, not the dialog, to prove that the changes were written.
    const ClickSettings stored = readClickSettings(settings);
    EXPECT_FALSE(stored.on);
    EXPECT_EQ(stored.level, 80);
    EXPECT_EQ(stored.countInBars, 0);
    EXPECT_DOUBLE_EQ(stored.preRollSeconds, 10);
    EXPECT_EQ(stored.preRollBars, 1);
}

// A recording with no tempo shows the usual one greyed, and hands none on until it is set.
TEST_F(TempoDialog, ARecordingWithoutATempo)
{
    fTempo dialog(settings, std::nullopt);
    EXPECT_EQ(dialog.tempo(), std::nullopt);
    EXPECT_FALSE(control<QSpinBox>(dialog, "tBeats")->isEnabled());
    EXPECT_EQ(control<QDoubleSpinBox>(dialog, "tTempo")->value(), 120.0);
    control<QCheckBox>(dialog, "cTempoSet")->setChecked(true);
    // Ticking the box hands on the greyed values: 120.0 becomes 12000, with 4 beats.
    EXPECT_EQ(dialog.tempo(), (Tempo {12000, 4}));
    EXPECT_FALSE(settings.contains(SettingKeys::ClickOn)) << "the click settings were written";
}

} // namespace
