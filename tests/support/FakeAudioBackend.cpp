/*
 * Implements the fake backend's calls over maps: devices are initialised by index into
 * `m_initialised`, captures and encoders get handles from one rising counter, and the calls of
 * interest are appended to `calls` for tests to check. An encoder's account counts frames from the
 * clock since its start until settle() freezes it; encodeStop, encodeStopAt, a channel stop and a
 * kill all settle, which also finishes the encoder's tap. Failures set the code errorGetCode()
 * returns.
 */
#include "FakeAudioBackend.h"

#include "platform/Clock.h"
#include "platform/PcmTap.h"

#include <QDateTime>

QList<AudioDeviceInfo> FakeAudioBackend::recordDevices()
{
    QList<AudioDeviceInfo> list;
    for (const Device &d : std::as_const(devices))
        list.append({d.name, d.isDefault});
    return list;
}

bool FakeAudioBackend::recordInit(int device)
{
    calls.append(QStringLiteral("init %1").arg(device));
    // An index out of range or a device marked to fail gives a device error; initialising the same
    // device again before it is freed gives an already error.
    if (device < 0 || device >= devices.size() || devices[device].initFails) {
        m_error = AudioErrorDevice;
        return false;
    }
    if (m_initialised.value(device)) {
        m_error = AudioErrorAlready;
        return false;
    }
    m_initialised[device] = true;
    m_current = device;
    return true;
}

bool FakeAudioBackend::recordSetDevice(int device)
{
    // Only an initialised device can become current; recordInputs(), recordStart() and
    // recordFree() then act on it.
    if (!m_initialised.value(device)) {
        m_error = AudioErrorInit;
        return false;
    }
    m_current = device;
    return true;
}

QList<AudioInputInfo> FakeAudioBackend::recordInputs()
{
    return m_current >= 0 && m_current < devices.size() ? devices[m_current].inputs : QList<AudioInputInfo>();
}

bool FakeAudioBackend::recordFree()
{
    calls.append(QStringLiteral("free %1").arg(m_current));
    // Marks the current device uninitialised, so recordInit can take it again.
    m_initialised[m_current] = false;
    return true;
}

AudioBackend::Handle FakeAudioBackend::recordStart(int rate, int channels)
{
    calls.append(QStringLiteral("capture %1 %2 %3").arg(m_current).arg(rate).arg(channels));
    // Needs a current, initialised device; a device set to fail start gives a format error and the
    // handle 0.
    if (m_current < 0 || !m_initialised.value(m_current) || devices[m_current].startFails) {
        m_error = AudioErrorFormat;
        return 0;
    }
    // Captures and encoders share one counter starting at 100, so their handles never collide.
    const Handle h = m_next++;
    channelStates[h] = {ChannelHealth::Running, 0, 0};
    m_rates[h] = rate;
    return h;
}

bool FakeAudioBackend::channelStop(Handle channel)
{
    channelStates[channel].health = ChannelHealth::Stopped;
    // Stopping a channel settles each encoder on it that is not yet final, as its input has ended.
    for (auto e = encoders.cbegin(); e != encoders.cend(); ++e) {
        if (e->channel == channel && !e->account.final)
            settle(e.key());
    }
    return true;
}

AudioBackend::Handle FakeAudioBackend::encodeStart(Handle channel, const QString &commandLine, std::uint32_t flags,
                                                   std::shared_ptr<PcmTap> tap)
{
    calls.append(QStringLiteral("encode %1 %2").arg(flags, 0, 16).arg(commandLine));
    if (!channelIsActive(channel)) {
        m_error = AudioErrorHandle;
        return 0;
    }
    if (encodeFailCode != 0) {
        m_error = encodeFailCode;
        return 0;
    }
    const Handle h = m_next++;
    // The encoder takes its channel's capture rate, which encodeAccount uses to turn elapsed ms
    // into frames.
    encoders[h] = {channel, commandLine, flags, true, {}, 0, {}, m_rates.value(channel)};
    encoders[h].account.firstSampleMs = Clock::current().msecsSinceEpoch();
    if (tap)
        taps[h] = std::move(tap);
    return h;
}

bool FakeAudioBackend::encodeSetNotify(Handle encoder, EncodeNotify notify)
{
    if (!encoders.contains(encoder))
        return false;
    encoders[encoder].notify = std::move(notify);
    if (encodersDieAtOnce)
        killEncoder(encoder);
    return true;
}

bool FakeAudioBackend::encodeIsActive(Handle encoder) const
{
    return encoders.contains(encoder) && encoders[encoder].active;
}

bool FakeAudioBackend::encodeStop(Handle encoder)
{
    calls.append(QStringLiteral("stop encoder %1").arg(encoder));
    if (!encoders.contains(encoder))
        return false;
    settle(encoder);
    return true;
}

bool FakeAudioBackend::encodeStopAt(Handle encoder, std::int64_t capturedMs)
{
    calls.append(QStringLiteral("stop encoder %1 at %2")
                     .arg(encoder)
                     .arg(QDateTime::fromMSecsSinceEpoch(capturedMs).toString(QStringLiteral("HH:mm:ss.zzz"))));
    if (!encoders.contains(encoder))
        return false;
    settle(encoder);
    return true;
}

void FakeAudioBackend::settle(Handle encoder)
{
    const EncodeAccount account = encodeAccount(encoder);
    Encoder &e = encoders[encoder];
    e.active = false;
    e.account = account;
    e.account.final = true;
    // As a writer thread does once the input ended, before the account is final to others.
    if (const std::shared_ptr<PcmTap> tap = taps.value(encoder))
        tap->finish();
}

EncodeAccount FakeAudioBackend::encodeAccount(Handle encoder) const
{
    const Encoder e = encoders.value(encoder);
    EncodeAccount account = e.account;
    // While running, frames are the ms since the first sample times the rate: 1500 ms at 48000 Hz
    // gives 72000 frames; a clock before the start counts as 0.
    if (!account.final && account.firstSampleMs) {
        const qint64 ms = std::max<qint64>(0, Clock::current().msecsSinceEpoch() - *account.firstSampleMs);
        account.frames = std::uint64_t(ms * e.rate / 1000);
    }
    return account;
}

void FakeAudioBackend::killEncoder(Handle encoder)
{
    settle(encoder);
    // The notification comes after settle, so its handler already sees the encoder inactive with a
    // final account.
    const Encoder &e = encoders[encoder];
    if (e.notify)
        e.notify(encoder, EncodeStatusDied);
}

void FakeAudioBackend::loseChannel(Handle channel, ChannelHealth why)
{
    ChannelStatus &status = channelStates[channel];
    status.health = why;
    // Each loss adds one interruption; restoreChannel() keeps the count and only records the gap.
    ++status.interruptions;
}

void FakeAudioBackend::restoreChannel(Handle channel, std::int64_t gapMs)
{
    ChannelStatus &status = channelStates[channel];
    status.health = ChannelHealth::Running;
    status.lastGapMs = gapMs;
}
