// The main of the Qt tests. Qt wants its application object to outlive every window and to go
// before the statics.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    // Never a real display, also when the test list is asked for outside the test script.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
