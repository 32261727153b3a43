#pragma once

#include <QString>

// Desktop notifications through the freedesktop notification service on the
// session bus. Fire and forget: nothing waits for an answer, and without a
// session bus or a notification service a notification costs next to nothing.
// Called from the main thread.
class DesktopNotifier
{
public:
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };

    explicit DesktopNotifier(QString applicationName);

    // False when no session bus could be reached; the notification is dropped.
    bool notify(const QString &summary, const QString &body, Urgency urgency) const;

private:
    QString m_applicationName;
};
