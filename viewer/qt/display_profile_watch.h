// Colour managers publish the display's profile on the root window (_ICC_PROFILE) when they
// like, often after programs have started, and again when the user picks another one. Under X11
// the change is heard of here; elsewhere there is nothing to watch.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace lumo {

// While it lives, `changed` is called on the window's thread, from the event loop, after each
// change of the profile property of the default screen.
class DisplayProfileWatch final : public QAbstractNativeEventFilter {
  public:
    explicit DisplayProfileWatch(std::function<void()> changed);
    ~DisplayProfileWatch() override;
    DisplayProfileWatch(const DisplayProfileWatch&) = delete;
    DisplayProfileWatch& operator=(const DisplayProfileWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    std::function<void()> changed_;
    uint32_t root_ = 0;
    uint32_t atom_ = 0;
};

} // namespace lumo
