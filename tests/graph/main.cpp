#include <QCoreApplication>

#include <gtest/gtest.h>

// A core application, so that the array's recalculation processes events as it does in the host.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
