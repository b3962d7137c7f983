/*
 * Watches the X11 root window for changes of the colour profile property and reports them through
 * a callback. The constructor looks up the property's atom, asks the server for property events
 * and installs an event filter; the filter picks out the matching events and queues the callback.
 * Without X11 or after a failed lookup nothing is installed, and root_ stays 0, which tells the
 * destructor there is no filter to remove.
 */
#include "viewer/qt/display_profile_watch.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>

#include <memory>

namespace lumo {

DisplayProfileWatch::DisplayProfileWatch(std::function<void()> changed) : changed_(std::move(changed))
{
    auto* x11 = qApp == nullptr ? nullptr : qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
    if (connection == nullptr) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    static constexpr char kName[] = "_ICC_PROFILE";
    // The 0 makes the server create the atom if it does not exist yet, so a profile first
    // published later still matches. The length leaves out the terminating zero: 13 bytes less 1
    // is 12. XCB replies are allocated with malloc, hence free as the deleter.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(kName) - 1, kName), nullptr),
        &free);
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, screen->root),
                                        nullptr),
        &free);
    if (!atom || !attributes) {
        return;
    }
    // Added to what this connection already hears from the root window, which Qt relies on.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    root_ = screen->root;
    atom_ = atom->atom;
    qApp->installNativeEventFilter(this);
}

DisplayProfileWatch::~DisplayProfileWatch()
{
    if (root_ != 0 && qApp != nullptr) {
        qApp->removeNativeEventFilter(this);
    }
}

bool DisplayProfileWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    // The cast below is valid only for this event type; other platforms pass other structures.
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off: 156 and 28 both count
    // as a property notification.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    // The event's state is not looked at, so removing the profile is reported as well as setting
    // it.
    if (property->window == root_ && property->atom == atom_) {
        // Not from inside the toolkit's event dispatch: the picture may be decoded again.
        QMetaObject::invokeMethod(
            qApp, [this] { changed_(); }, Qt::QueuedConnection);
    }
    return false; // Qt sees every event as before
}

} // namespace lumo
