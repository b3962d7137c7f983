/*
 * Turns SIGTERM and SIGINT into an ordinary close of the window. The handler writes to a
 * non-blocking pipe, a socket notifier on the read end wakes the event loop, and the close runs
 * there as normal code, where Qt calls are allowed. The pipe is global, so one object at a time
 * can own it.
 */
#include "viewer/qt/close_on_signal.h"

#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace lumo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// One window per process; the handler can reach nothing but these.
int g_pipe[2] = {-1, -1};

extern "C" void NoteSignal(int)
{
    // The handler can interrupt code between a system call and its check of errno, so a failed
    // write here must not change the value.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void RestoreDefaults()
{
    for (const int number : kSignals) {
        ::signal(number, SIG_DFL);
    }
}

} // namespace

CloseOnSignal::CloseOnSignal(QWidget& window) : window_(window)
{
    // A pipe that is already open belongs to another object; this one then stays inactive and its
    // destructor leaves the globals alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = &NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            RestoreDefaults();
            ::close(g_pipe[0]);
            ::close(g_pipe[1]);
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { OnSignal(); });
}

CloseOnSignal::~CloseOnSignal()
{
    if (notifier_ == nullptr) {
        return;
    }
    // The handlers go first, so that no signal writes to a closed descriptor, then the notifier,
    // which still watches the read end.
    RestoreDefaults();
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CloseOnSignal::OnSignal()
{
    char bytes[16];
    // Empties the pipe so the notifier does not fire again for the same signals. With 20 bytes
    // waiting, the reads return 16, then 4, then -1 because the pipe does not block.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    RestoreDefaults();
    window_.close();
}

} // namespace lumo
