#pragma once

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

// The host error code a call raises, 0 when it raises none.
template <typename F>
std::uint32_t HostErrorCode(F&& f) {
    try {
        f();
    } catch (const tavra::HostError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace dravo::test
