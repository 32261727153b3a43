#include "platform/CaptureChannel.h"
#include "platform/PcmRing.h"
#include "platform/PulseAudioBackend.h"
#include "support/PrivatePulseServer.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A tone line's capture starts delivering a moment after it connects, and
// a retry pause may pass before that; these bounds leave room for a busy machine.
constexpr int soundTimeoutMs = 15000;

enum Line {
    Returning = 1, // unloaded once and loaded again
    Flapping = 2,  // unloaded and loaded every second
    Third = 3,     // only captured in the server tests
    LineCount = 3
};

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class tst_CaptureRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sourceComesBack();
    void flappingSourceIsDamped();
    void serverComesBack();
    void serverGoneForGood(); // kills the server: keep it last

private:
    std::optional<PrivatePulseServer> m_server;
};

void tst_CaptureRecovery::initTestCase()
{
    m_server.emplace(LineCount, PrivatePulseServer::Lines::Tones);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void tst_CaptureRecovery::cleanupTestCase()
{
    m_server.reset();
}

void tst_CaptureRecovery::sourceComesBack()
{
    CaptureChannel channel(m_server->sourceName(Returning), 48000, 2);
    QCOMPARE(channel.start(), AudioOk);
    QTRY_VERIFY_WITH_TIMEOUT(channel.level() > 0, soundTimeoutMs);
    const std::shared_ptr<const PcmRing> ring = channel.ring();

    QVERIFY2(m_server->unloadLine(Returning), qPrintable(m_server->errorString()));
    QTRY_COMPARE(channel.status().health, ChannelHealth::SourceLost);
    QCOMPARE(channel.level(), 0u);
    QCOMPARE(channel.status().interruptions, 1u);
    const std::uint64_t lostAt = ring->writePosition();
    QTest::qWait(4000); // the line stays away this long
    QCOMPARE(ring->writePosition(), lostAt); // nothing is made up for the gap
    QCOMPARE(channel.status().health, ChannelHealth::SourceLost);

    QVERIFY2(m_server->loadLine(Returning), qPrintable(m_server->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(channel.status().health, ChannelHealth::Running, soundTimeoutMs);
    const ChannelStatus status = channel.status();
    QCOMPARE(status.interruptions, 1u);
    QVERIFY2(status.lastGapMs >= 3000 && status.lastGapMs <= 8000,
             qPrintable(QStringLiteral("gap of %1 ms").arg(status.lastGapMs)));
    QTRY_VERIFY_WITH_TIMEOUT(ring->writePosition() > lostAt, soundTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(channel.level() > 0, soundTimeoutMs);
    QCOMPARE(channel.ring(), ring); // the same ring carries on

    channel.stop();
    QCOMPARE(channel.status().health, ChannelHealth::Stopped);
    QCOMPARE(channel.status().interruptions, 1u);
}

void tst_CaptureRecovery::flappingSourceIsDamped()
{
    CaptureChannel channel(m_server->sourceName(Flapping), 48000, 2);
    QCOMPARE(channel.start(), AudioOk);
    QTRY_VERIFY_WITH_TIMEOUT(channel.level() > 0, soundTimeoutMs);
    const int threads = threadCount();

    // Twenty flaps in twenty seconds. At a steady 2 s pause the channel would
    // come back and be cut off again about ten times; the growing pause lets
    // it try a few times only.
    constexpr int flaps = 20;
    for (int flap = 0; flap < flaps; ++flap) {
        QVERIFY2(m_server->unloadLine(Flapping), qPrintable(m_server->errorString()));
        QTest::qWait(500);
        QVERIFY2(m_server->loadLine(Flapping), qPrintable(m_server->errorString()));
        QTest::qWait(500);
    }
    const std::uint32_t interruptions = channel.status().interruptions;
    QVERIFY2(interruptions >= 1 && interruptions <= 5,
             qPrintable(QStringLiteral("%1 interruptions in %2 flaps").arg(interruptions).arg(flaps)));
    QVERIFY2(threadCount() <= threads, qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threads)));

    // The pause may have grown to its maximum by now.
    QTRY_COMPARE_WITH_TIMEOUT(channel.status().health, ChannelHealth::Running,
                              int(RetryBackoff::Longest.count()) + soundTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(channel.level() > 0, soundTimeoutMs);
    QCOMPARE(channel.status().interruptions, interruptions);
}

void tst_CaptureRecovery::serverComesBack()
{
    PulseAudioBackend backend;
    const QList<AudioDeviceInfo> devices = backend.recordDevices();
    std::vector<AudioBackend::Handle> channels;
    for (int line = 1; line <= LineCount; ++line) {
        const auto device = std::find_if(devices.begin(), devices.end(), [line](const AudioDeviceInfo &info) {
            return info.name == QStringLiteral("Line In %1").arg(line);
        });
        QVERIFY(device != devices.end());
        QVERIFY(backend.recordInit(int(device - devices.begin())));
        channels.push_back(backend.recordStart(48000, 2));
        QVERIFY(channels.back() != 0);
    }
    for (const AudioBackend::Handle channel : channels)
        QTRY_VERIFY_WITH_TIMEOUT(backend.channelGetLevel(channel) > 0, soundTimeoutMs);
    const int threads = threadCount();

    QVERIFY2(m_server->kill(), qPrintable(m_server->errorString()));
    for (const AudioBackend::Handle channel : channels) {
        QTRY_COMPARE(backend.channelStatus(channel).health, ChannelHealth::ServerLost);
        QVERIFY(!backend.channelIsActive(channel));
        QCOMPARE(backend.errorGetCode(), int(AudioOk)); // lost, but still a handle
        QCOMPARE(backend.channelGetLevel(channel), 0u);
    }
    QTest::qWait(3000); // the server stays away long enough for a retry to fail

    QVERIFY2(m_server->restart(), qPrintable(m_server->errorString()));
    // Every channel must run again within 5 s of the server's return.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(channels.begin(), channels.end(),
                                         [&backend](AudioBackend::Handle channel) {
                                             return backend.channelIsActive(channel);
                                         }),
                             5500);
    for (const AudioBackend::Handle channel : channels) {
        const ChannelStatus status = backend.channelStatus(channel);
        QCOMPARE(status.health, ChannelHealth::Running);
        QCOMPARE(status.interruptions, 1u);
        QVERIFY2(status.lastGapMs >= 3000, qPrintable(QString::number(status.lastGapMs)));
        QTRY_VERIFY_WITH_TIMEOUT(backend.channelGetLevel(channel) > 0, soundTimeoutMs);
    }
    QVERIFY2(threadCount() <= threads, qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threads)));
}

void tst_CaptureRecovery::serverGoneForGood()
{
    CaptureChannel channel(m_server->sourceName(Third), 48000, 2);
    QCOMPARE(channel.start(), AudioOk);
    const int threads = threadCount();

    QVERIFY2(m_server->kill(), qPrintable(m_server->errorString()));
    QTRY_COMPARE(channel.status().health, ChannelHealth::ServerLost);
    const std::uint32_t attempts = channel.reconnectAttempts();
    QTRY_VERIFY_WITH_TIMEOUT(channel.reconnectAttempts() >= attempts + 3, 20000);
    QCOMPARE(channel.status().health, ChannelHealth::ServerLost);
    QCOMPARE(channel.status().interruptions, 1u);
    QCOMPARE(channel.level(), 0u);
    QVERIFY2(threadCount() <= threads, qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threads)));

    channel.stop(); // between retries: returns at once
    QCOMPARE(channel.status().health, ChannelHealth::Stopped);
}

QTEST_GUILESS_MAIN(tst_CaptureRecovery)
#include "tst_CaptureRecovery.moc"
