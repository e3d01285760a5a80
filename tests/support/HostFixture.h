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
    QTemporaryDir home;
};
