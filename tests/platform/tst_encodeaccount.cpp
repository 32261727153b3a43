#include "platform/Clock.h"
#include "platform/PulseAudioBackend.h"
#include "support/PrivatePulseServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int rate = 48000;
// The capture's blocks and the server's latency put a file's first frame this
// close to the moment its encoder started.
constexpr qint64 startSlackMs = 250;

QString passthrough(const QString &output, const QString &options = QString())
{
    return QStringLiteral("passthrough_encoder %1 \"%2\"").arg(options, output);
}

qint64 framesIn(const QString &raw)
{
    return QFileInfo(raw).size() / 4;
}

// Milliseconds from `a`'s first frame to the end of its frames, against `b`'s first frame.
qint64 joinError(const EncodeAccount &a, const EncodeAccount &b)
{
    const qint64 end = *a.firstSampleMs + qint64(a.frames) * 1000 / rate;
    return *b.firstSampleMs - end;
}

} // namespace

// What the real backend says an encoder's file holds: frames, losses and the
// capture time of the first frame, against the files and the clock.
class tst_EncodeAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server.emplace(1);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        QVERIFY2(m_server->playSine(1, 440), qPrintable(m_server->errorString()));
    }
    void cleanupTestCase() { m_server.reset(); }

    // A file stopped, and its successor that continues at the stop: each
    // account counts its file's frames exactly, the first starts when its
    // encoder did, and the second starts where the first's frames end.
    void consecutiveFilesJoin()
    {
        PulseAudioBackend backend(QCoreApplication::applicationDirPath());
        const AudioBackend::Handle channel = capture(backend);
        QVERIFY(channel != 0);
        const QString first = m_dir.filePath(QStringLiteral("first.raw"));
        const QString second = m_dir.filePath(QStringLiteral("second.raw"));

        const qint64 startedAt = Clock::current().msecsSinceEpoch();
        const AudioBackend::Handle a = backend.encodeStart(channel, passthrough(first), EncodeNoHead);
        QVERIFY(a != 0);
        QTRY_VERIFY(backend.encodeAccount(a).frames >= rate);
        QVERIFY(backend.encodeAccount(a).firstSampleMs);
        const qint64 firstSample = *backend.encodeAccount(a).firstSampleMs;
        QVERIFY2(std::abs(firstSample - startedAt) <= startSlackMs, qPrintable(QString::number(firstSample - startedAt)));

        QVERIFY(backend.encodeStop(a));
        const EncodeAccount stopped = backend.encodeAccount(a);
        const AudioBackend::Handle b = backend.encodeStart(channel, passthrough(second), EncodeNoHead | EncodeContinue);
        QVERIFY(b != 0);
        QTRY_VERIFY(backend.encodeAccount(b).frames >= rate / 2);
        QVERIFY(backend.encodeStop(b));

        // Final figures stay readable after the encoders are gone.
        QTRY_VERIFY(backend.encodeAccount(a).final && backend.encodeAccount(b).final);
        backend.encodeIsActive(a); // lets the backend drop finished encoders
        const EncodeAccount accountA = backend.encodeAccount(a);
        const EncodeAccount accountB = backend.encodeAccount(b);
        QCOMPARE(accountA.frames, stopped.frames); // the stop fixed it
        QCOMPARE(qint64(accountA.frames), framesIn(first));
        QCOMPARE(qint64(accountB.frames), framesIn(second));
        QCOMPARE(accountA.lostFrames + accountB.lostFrames, std::uint64_t(0));
        QCOMPARE(accountA.firstSampleMs, firstSample);
        QVERIFY2(std::abs(joinError(accountA, accountB)) <= 1, qPrintable(QString::number(joinError(accountA, accountB))));
    }

    // A killed encoder counts what it read; its successor starts there, and
    // its first frame is the dead one's first plus what the dead one took.
    void deadEncoderCountsWhatItRead()
    {
        PulseAudioBackend backend(QCoreApplication::applicationDirPath());
        const AudioBackend::Handle channel = capture(backend);
        QVERIFY(channel != 0);
        const QString pidFile = m_dir.filePath(QStringLiteral("doomed.pid"));
        const AudioBackend::Handle dead = backend.encodeStart(
            channel, passthrough(m_dir.filePath(QStringLiteral("doomed.raw")), QStringLiteral("--pid-file \"%1\"").arg(pidFile)),
            EncodeNoHead);
        QVERIFY(dead != 0);
        QTRY_VERIFY(backend.encodeAccount(dead).frames >= rate);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        QCOMPARE(::kill(pid_t(pid.readAll().trimmed().toInt()), SIGKILL), 0);
        QTRY_VERIFY(!backend.encodeIsActive(dead));
        QVERIFY(backend.encodeStop(dead));
        QTRY_VERIFY(backend.encodeAccount(dead).final);
        const EncodeAccount died = backend.encodeAccount(dead);

        const QString next = m_dir.filePath(QStringLiteral("successor.raw"));
        const AudioBackend::Handle successor = backend.encodeStart(channel, passthrough(next), EncodeNoHead | EncodeContinue);
        QVERIFY(successor != 0);
        QTRY_VERIFY(backend.encodeAccount(successor).frames >= rate / 2);
        QVERIFY(backend.encodeStop(successor));
        QTRY_VERIFY(backend.encodeAccount(successor).final);
        const EncodeAccount after = backend.encodeAccount(successor);
        QCOMPARE(qint64(after.frames), framesIn(next));
        QVERIFY(died.frames >= std::uint64_t(rate));
        QVERIFY2(std::abs(joinError(died, after)) <= 1, qPrintable(QString::number(joinError(died, after))));
    }

    // After the source was away, the capture anchors anew: a file started then
    // starts at the wall-clock time it was started, not where the frames
    // counted before the loss would put it.
    void reconnectionAnchorsAnew()
    {
        PulseAudioBackend backend(QCoreApplication::applicationDirPath());
        const AudioBackend::Handle channel = capture(backend);
        QVERIFY(channel != 0);
        QVERIFY2(m_server->unloadLine(1), qPrintable(m_server->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(backend.channelStatus(channel).health != ChannelHealth::Running, 10000);
        QVERIFY2(m_server->loadLine(1), qPrintable(m_server->errorString()));
        QVERIFY2(m_server->playSine(1, 440), qPrintable(m_server->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(backend.channelGetLevel(channel) != 0, 15000);

        const qint64 startedAt = Clock::current().msecsSinceEpoch();
        const AudioBackend::Handle encoder =
            backend.encodeStart(channel, passthrough(m_dir.filePath(QStringLiteral("resumed.raw"))), EncodeNoHead);
        QVERIFY(encoder != 0);
        QTRY_VERIFY(backend.encodeAccount(encoder).frames >= rate / 2);
        const qint64 firstSample = *backend.encodeAccount(encoder).firstSampleMs;
        QVERIFY2(std::abs(firstSample - startedAt) <= startSlackMs, qPrintable(QString::number(firstSample - startedAt)));
        QVERIFY(backend.encodeStop(encoder));
    }

    void unknownHandle()
    {
        PulseAudioBackend backend(QCoreApplication::applicationDirPath());
        QCOMPARE(backend.encodeAccount(4711), EncodeAccount());
        QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
    }

private:
    AudioBackend::Handle capture(PulseAudioBackend &backend)
    {
        if (!backend.recordInit(0) || !backend.recordSetDevice(0))
            return 0;
        const AudioBackend::Handle channel = backend.recordStart(rate, 2);
        if (channel && !QTest::qWaitFor([&] { return backend.channelGetLevel(channel) != 0; }, 5000))
            return 0;
        return channel;
    }

    std::optional<PrivatePulseServer> m_server;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_EncodeAccount)
#include "tst_encodeaccount.moc"
