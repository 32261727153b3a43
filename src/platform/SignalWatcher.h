#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so a
// logout or a service stop takes the same road as the window's close button.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void closeRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};
