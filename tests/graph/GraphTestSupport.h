#pragma once

#include "HostErrorCode.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace dravo::test {

// Every test gets a fresh host home folder (registry.ini, error log).
class HostHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        tavra::host().setHome(home_.path());
        tavra::host().errors().clear();
    }
    QTemporaryDir home_;
};

}  // namespace dravo::test
