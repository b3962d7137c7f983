// SIGTERM and SIGINT reach the window as an ordinary close, from the event loop, once.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

#include "viewer/qt/close_on_signal.h"

namespace lumo {
namespace {

// Accepting the event lets Qt hide the window, which the test sees through isVisible.
class CountingWindow : public QWidget {
  public:
    int closes = 0;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->accept();
    }
};

bool IsDefault(int number)
{
    // With a null new action, sigaction only reads the current one and changes nothing.
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(CloseOnSignal, EachSignalClosesTheWindowThroughTheEventLoop)
{
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        CountingWindow window;
        window.show();
        {
            CloseOnSignal guard(window);
            ASSERT_TRUE(guard.active());
            EXPECT_FALSE(IsDefault(number));
            // raise returns after the handler has run on this thread, so a close made inside the
            // handler would already be counted.
            std::raise(number);
            EXPECT_EQ(window.closes, 0) << "the handler itself only wakes the loop";
            // The limit of 100 turns makes a lost signal fail the test instead of hanging it.
            for (int turn = 0; turn < 100 && window.closes == 0; ++turn) {
                QApplication::processEvents();
            }
            EXPECT_EQ(window.closes, 1);
            EXPECT_FALSE(window.isVisible());
            // A second signal ends a program whose close hangs.
            EXPECT_TRUE(IsDefault(SIGTERM));
            EXPECT_TRUE(IsDefault(SIGINT));
            // One more turn would deliver a second close if one were still queued.
            QApplication::processEvents();
            EXPECT_EQ(window.closes, 1);
        }
        // With the guard gone, both signals must still have their default action.
        EXPECT_TRUE(IsDefault(SIGTERM));
        EXPECT_TRUE(IsDefault(SIGINT));
    }
}

} // namespace
} // namespace lumo
