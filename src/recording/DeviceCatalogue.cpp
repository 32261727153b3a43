/*
 * Wraps the audio backend's record calls. It lists capture devices and caches their names under a
 * mutex, so names() can be read while list refreshes them. It also initialises a device and picks
 * its input, starts a capture, and frees a device. Each device call first selects the device with
 * recordSetDevice, because the backend acts on its current device.
 */
#include "DeviceCatalogue.h"

DeviceCatalogue::DeviceCatalogue(AudioBackend &backend)
    : m_backend(backend)
{
}

int DeviceCatalogue::indexOfName(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        // Case-insensitive; the first matching name wins.
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList DeviceCatalogue::list(int *defaultDevice)
{
    QStringList names;
    const QList<AudioDeviceInfo> devices = m_backend.recordDevices();
    for (int i = 0; i < devices.size(); ++i) {
        names.append(devices[i].name);
        // When several devices are flagged default, the last one wins; when none is, the caller's
        // value is left unchanged.
        if (defaultDevice && devices[i].isDefault)
            *defaultDevice = i;
    }
    // The lock covers only the cache update; the backend query runs without it.
    const std::lock_guard lock(m_mutex);
    m_names = names;
    return names;
}

QStringList DeviceCatalogue::names() const
{
    const std::lock_guard lock(m_mutex);
    return m_names;
}

DeviceInit DeviceCatalogue::init(int device, const QString &inputName)
{
    DeviceInit result;
    // A failed init returns ok false with the backend's error code, and input stays -1.
    if (!m_backend.recordInit(device)) {
        result.error = m_backend.errorGetCode();
        return result;
    }
    result.ok = true;
    m_backend.recordSetDevice(device);
    QStringList inputs;
    for (const AudioInputInfo &input : m_backend.recordInputs()) {
        inputs.append(input.name);
        // The last input not switched off becomes the pick: inputs A (on), B (off), C (on) give 2.
        if (!input.switchedOff)
            result.input = int(inputs.size()) - 1;
    }
    // A device without a usable input has none: -1 and an empty name.
    if (const int named = indexOfName(inputs, inputName); !inputName.isEmpty() && named >= 0)
        result.input = named;
    result.inputName = result.input >= 0 ? inputs.at(result.input) : QString();
    return result;
}

CaptureStart DeviceCatalogue::startCapture(int device, int rate, int channels)
{
    CaptureStart result;
    m_backend.recordSetDevice(device);
    result.handle = m_backend.recordStart(rate, channels);
    // A handle of 0 means the start failed.
    if (result.handle != 0) {
        result.interruptions = m_backend.channelStatus(result.handle).interruptions;
        return result;
    }
    result.error = m_backend.errorGetCode();
    // A failed start frees the device, so it is not left initialised.
    free(device);
    return result;
}

void DeviceCatalogue::free(int device)
{
    m_backend.recordSetDevice(device);
    m_backend.recordFree();
}
