#pragma once

#include "app/WindowMessages.h"
#include "platform/AudioBackend.h"

#include <QEvent>

// An encoder's status, posted from a backend thread to the main window.
class EncoderNotifyEvent : public QEvent
{
public:
    EncoderNotifyEvent(int status, AudioBackend::Handle encoder)
        : QEvent(QEvent::Type(MSG_ENCODER_NOTIFY))
        , m_status(status)
        , m_encoder(encoder)
    {
    }

    int status() const { return m_status; }
    AudioBackend::Handle encoder() const { return m_encoder; }

private:
    int m_status;
    AudioBackend::Handle m_encoder;
};
