#pragma once

#include <QEvent>

// The window messages of the program, as event types with the same numbers.
enum WindowMessage : int {
    MSG_DB_CONNECTION_LOST = 3025,
    MSG_STARTUP = 3026,
    MSG_SHUTDOWN = 3027,
    MSG_ENCODER_NOTIFY = 5024,
};

static_assert(int(MSG_DB_CONNECTION_LOST) >= int(QEvent::User) && int(MSG_ENCODER_NOTIFY) <= int(QEvent::MaxUser));
