#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Waits for a modal dialog of type T that another call is about to open and
// run, and acts on it once `isReady` says it is loaded. Call before the action
// that opens the dialog; `done` turns true once the action ran.
template <typename T>
class ModalDriver
{
public:
    bool done = false;

    ModalDriver(std::function<void(T &)> act, std::function<bool(const T &)> isReady = [](const T &) { return true; })
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, act, isReady] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !isReady(*dialog))
                return;
            m_timer.stop();
            act(*dialog);
            done = true;
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};
