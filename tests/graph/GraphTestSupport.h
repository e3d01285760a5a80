#pragma once

#include "CTrumpetCurveSetting.h"
#include "HostErrorCode.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

// A setting with the given spans, which must parse.
inline std::shared_ptr<CTrumpetCurveSetting> Setting(ETCTimeUnit unit, const char* spans) {
    auto s = std::make_shared<CTrumpetCurveSetting>();
    s->SetUnit(unit);
    EXPECT_EQ(s->Parse(QString::fromLatin1(spans)), epsSuccess);
    return s;
}

}  // namespace dravo::test
