#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the user's settings at a fresh temporary folder, so SettingsStore() of a test writes
// <folder>/Tamrix/Tamrix.conf and never the real one.
class TemporarySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configHome.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());
    }

    QString configFile() const { return configHome.filePath(QStringLiteral("Tamrix/Tamrix.conf")); }

    QTemporaryDir configHome;
};
