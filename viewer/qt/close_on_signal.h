// Ending the session (SIGTERM at logout or from a service manager) or Ctrl+C in the terminal that
// started the program (SIGINT) closes the window the way its close box does, so the settings are
// written as at any other close instead of being lost with the process.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace lumo {

// While it lives, SIGTERM and SIGINT close `window` from the event loop. The handler only writes a
// byte to a pipe the loop watches; after the first signal both go back to their default action,
// so a second one still ends a program that hangs in closing.
class CloseOnSignal : public QObject {
  public:
    explicit CloseOnSignal(QWidget& window);
    ~CloseOnSignal() override;
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

    // False when the pipe or the handlers could not be set up; the signals then act as before.
    bool active() const { return notifier_ != nullptr; }

  private:
    void OnSignal();

    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace lumo
