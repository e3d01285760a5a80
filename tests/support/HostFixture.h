#pragma once

#include "tavra/Host.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test gets a fresh host home, a clean error log and scripted message boxes.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("TAVRA_HOME", home.path().toLocal8Bit());
        tavra::host().setHome(home.path());
        tavra::host().errors().clear();
        tavra::host().messages().clear();
        tavra::host().messages().setMode(tavra::InteractionMode::Scripted);
        tavra::host().messages().onMessage = nullptr;
        tavra::host().dialogs().clear();
    }
    // Where a test leaves a picture for a look by eye: the folder TAVRA_TEST_PICTURES names, or
    // else the test's own home, gone with it.
    [[nodiscard]] QString PictureFile(const QString& name) const {
        const QString folder = qEnvironmentVariable("TAVRA_TEST_PICTURES", home.path());
        return folder + QLatin1Char('/') + name;
    }
    QTemporaryDir home;
};
