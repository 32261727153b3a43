#pragma once

#include "platform/AudioBackend.h"

#include <QString>
#include <QStringList>

#include <mutex>

// A device brought up for a logger: whether the audio layer took it, and the
// input chosen on it.
struct DeviceInit
{
    bool ok = false;
    int error = 0;
    int input = -1;
    QString inputName;
};

// A capture started on a device; handle 0 and the error when it failed, and
// then the device was freed again.
struct CaptureStart
{
    AudioBackend::Handle handle = 0;
    int error = 0;
    std::uint32_t interruptions = 0;
};

// The capture devices and the audio layer's device calls, which follow its
// "current device" model and may wait on the audio server.
//
// Threads: the device calls run on one thread at a time: the audio-server
// tasks' thread, or the main thread while no task runs (start-up). names()
// from any thread.
class DeviceCatalogue
{
public:
    explicit DeviceCatalogue(AudioBackend &backend);

    // Lists the devices and keeps their names; `defaultDevice` gets the
    // position of the server's default, or -1.
    QStringList list(int *defaultDevice = nullptr);
    // The names as last listed.
    QStringList names() const;

    // Initialises `device` and picks its input named `inputName` (letter case
    // aside), or else the last one that is switched on.
    DeviceInit init(int device, const QString &inputName);
    CaptureStart startCapture(int device, int rate, int channels);
    void free(int device);

    // Position of the first entry equal to `name` regardless of letter case, or -1.
    static int indexOfName(const QStringList &names, const QString &name);

private:
    AudioBackend &m_backend;
    mutable std::mutex m_mutex;
    QStringList m_names;
};
