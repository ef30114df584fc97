#pragma once

#include "tapplication.h"

#include <QObject>

#include <exception>
#include <functional>

// Connects signal to receiver's handler so that an exception the handler throws ends
// at the slot: Qt's Gui and Widgets libraries are built without exceptions, so nothing
// may unwind through their frames. The application object reports it (EAbort silently);
// it must exist while the connection can fire.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, Receiver *receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        try {
            std::invoke(handler, receiver);
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    });
}
