/*
 * Tests EncoderProcess, which feeds frames from a shared PcmRing, beginning at a chosen frame, to
 * a child encoder program's standard input, and reports where it stopped, how far the child was
 * fed, which frames were lost and a final account. Most tests use a pass-through helper built
 * beside the test binary that copies its input to a file, optionally after a stall, so the file
 * can be compared frame by frame against the counter pattern written by writeCounter. Other tests
 * cover the died callback, programs that cannot start, killing an encoder whose writer is blocked,
 * resuming a successor at a dead encoder's fed position, and a PcmTap that sees the fed frames
 * with capture times from a CaptureTimeline.
 */
#include "platform/CaptureTimeline.h"
#include "platform/EncoderProcess.h"
#include "platform/PcmRing.h"
#include "platform/PcmTap.h"
#include "support/AudioProbe.h"
#include "support/StdinPipe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

#include <atomic>
#include <vector>

namespace {

// Frame f holds (f, ~f) as 16-bit values.
void writeCounter(PcmRing &ring, std::size_t frames)
{
    // Frames are numbered from the ring's current write position, so successive calls continue one
    // counter; the 16-bit values wrap at 65536. For example, with first = 1000, frame 0 holds 1000
    // on the left and 64535 on the right, so a byte or channel swap shows up.
    std::vector<std::int16_t> samples(frames * 2);
    const std::uint64_t first = ring.writePosition();
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = std::int16_t(std::uint16_t(first + i));
        samples[2 * i + 1] = std::int16_t(~std::uint16_t(first + i));
    }
    ring.write(samples.data(), frames);
}

// Keeps what it is shown, and whether the encoder's account was final when the input ended.
class RecordingTap final : public PcmTap
{
public:
    void take(const std::int16_t *samples, std::size_t frames, std::optional<std::int64_t> capturedUs) override
    {
        // The block's start is the frame index within received, taken before its samples are
        // appended, paired with the capture time passed in.
        blocks.push_back({received.size() / 2, capturedUs});
        received.insert(received.end(), samples, samples + frames * 2);
    }
    void finish() override
    {
        ++finishes;
        // Records whether the account was already final when the input ended; encoder must be set
        // before finish() is called because it is dereferenced here.
        finalAtFinish = encoder->account().final;
    }

    const EncoderProcess *encoder = nullptr;
    std::vector<std::int16_t> received;
    std::vector<std::pair<std::size_t, std::optional<std::int64_t>>> blocks; // [first frame, its time]
    int finishes = 0;
    // Starts true so the tap test's check that it became false fails if finish() never runs.
    bool finalAtFinish = true;
};

QString helper(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

} // namespace

class tst_EncoderProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deliversFromStartToStop_data();
    void deliversFromStartToStop();
    void death_data();
    void death();
    void unstartableProgram_data();
    void unstartableProgram();
    void stalledEncoderCanBeKilled();
    void deadEncoderStopsWhereItWasFed();
    void tapSeesWhatGoesIntoTheFile();

private:
    QTemporaryDir m_dir;
};

void tst_EncoderProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(helper(QStringLiteral("passthrough_encoder"))), "helper not built");
    // With SIGPIPE ignored, writing to an encoder whose read end has closed fails with an error
    // instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN); // as the backend does
}

void tst_EncoderProcess::deliversFromStartToStop_data()
{
    QTest::addColumn<int>("before");   // frames in the ring when the encoder starts
    QTest::addColumn<int>("start");    // its start frame
    QTest::addColumn<int>("during");   // frames written before stop()
    QTest::addColumn<int>("after");    // frames written after stop()
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("firstFrame"); // first frame in the file
    QTest::addColumn<int>("lost");

    // The during count of 30000 frames is written after the encoder starts, so delivery has to
    // keep up with a live ring rather than only drain what was there.
    QTest::newRow("little-endian") << 1000 << 0 << 30000 << 2000 << false << 0 << 0;
    QTest::newRow("big-endian") << 1000 << 0 << 30000 << 2000 << true << 0 << 0;
    QTest::newRow("from an earlier frame") << 1000 << 600 << 500 << 100 << false << 600 << 0;
    // With a 48000-frame ring, writing 50000 frames leaves frames 2000 to 49999; starting at 0
    // therefore loses frames 0 to 1999, the file starts at frame 2000, and the account lists the
    // lost stretch {0, 2000}.
    QTest::newRow("start older than the ring holds") << 50000 << 0 << 0 << 0 << false << 2000 << 2000;
}

void tst_EncoderProcess::deliversFromStartToStop()
{
    QFETCH(int, before);
    QFETCH(int, start);
    QFETCH(int, during);
    QFETCH(int, after);
    QFETCH(bool, bigEndian);
    QFETCH(int, firstFrame);
    QFETCH(int, lost);

    auto ring = std::make_shared<PcmRing>(2, 48000);
    writeCounter(*ring, std::size_t(before));
    const QString output = m_dir.filePath(QStringLiteral("%1.raw").arg(QTest::currentDataTag()));
    EncoderProcess encoder(ring, std::uint64_t(start), bigEndian);
    QVERIFY(encoder.start({helper(QStringLiteral("passthrough_encoder")), output}));
    QVERIFY(encoder.isActive());
    writeCounter(*ring, std::size_t(during));
    // stop() returns the end frame, here everything written before the call (before + during); the
    // after frames written next must not reach the file.
    QCOMPARE(encoder.stop(), std::uint64_t(before + during));
    QVERIFY(!encoder.isActive());
    writeCounter(*ring, std::size_t(after));
    QVERIFY(encoder.waitFinished(std::chrono::seconds(10)));
    QCOMPARE(encoder.lostFrames(), std::uint64_t(lost));
    const EncoderProcess::Account account = encoder.account();
    QVERIFY(account.final);
    // The file holds frames from the first delivered one up to the end; for "from an earlier
    // frame" that is 1000 + 500 - 600 = 900.
    QCOMPARE(account.frames, std::uint64_t(before + during - firstFrame));
    QCOMPARE(account.lostFrames, std::uint64_t(lost));
    using Stretches = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    const Stretches expected = lost > 0 ? Stretches{{0, std::uint64_t(lost)}} : Stretches{};
    QCOMPARE(account.lost, expected);

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int frames = before + during - firstFrame;
    // Four bytes per frame: two 16-bit channels.
    QCOMPARE(bytes.size(), qsizetype(frames) * 4);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (int i = 0; i < frames; ++i) {
        const auto value = [&](int channel) {
            const uchar *p = data + 4 * i + 2 * channel;
            return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        };
        // Casting to quint16 wraps the same way writeCounter did, so the comparison holds past
        // frame 65535.
        const auto frame = quint16(firstFrame + i);
        if (value(0) != frame || value(1) != quint16(~frame))
            QFAIL(qPrintable(QStringLiteral("frame %1 of the file is wrong").arg(i)));
    }
}

void tst_EncoderProcess::death_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reports");

    // /bin/true dies before the callback is set, yet one report is expected, so a death that came
    // first must still be reported once a callback is installed; the rows that stop first expect
    // none.
    QTest::newRow("exits before the callback is set") << "exit" << 1;
    QTest::newRow("killed") << "kill" << 1;
    QTest::newRow("stopped") << "stop" << 0;
    QTest::newRow("killed after stop") << "stop+kill" << 0;
}

void tst_EncoderProcess::death()
{
    QFETCH(QString, how);
    QFETCH(int, reports);

    auto ring = std::make_shared<PcmRing>(2, 48000);
    std::atomic<int> died{0};
    EncoderProcess encoder(ring, 0, false);
    const QString output = m_dir.filePath(QStringLiteral("death.raw"));
    // The pass-through encoder idles a second before reading, so it is alive
    // whenever the test kills it.
    const QStringList arguments = how == u"exit"
                                      ? QStringList{QStringLiteral("/bin/true")}
                                      : QStringList{helper(QStringLiteral("passthrough_encoder")),
                                                    QStringLiteral("--stall-ms"), QStringLiteral("1000"), output};
    QVERIFY(encoder.start(arguments));
    if (how == u"exit")
        QTRY_VERIFY(!encoder.isActive()); // dies before anyone listens
    encoder.setDiedCallback([&died] { ++died; });
    writeCounter(*ring, 4800);
    if (how == u"kill")
        QCOMPARE(::kill(encoder.pid(), SIGKILL), 0);
    if (how == u"stop+kill") {
        encoder.stop();
        encoder.kill();
    }
    if (how == u"stop")
        encoder.stop();
    if (reports > 0)
        QTRY_COMPARE(died.load(), reports);
    QVERIFY(!encoder.isActive());
    // A second stop() follows every path, and the count is checked again after waitFinished so a
    // late extra report would fail.
    encoder.stop();
    QVERIFY(encoder.waitFinished(std::chrono::seconds(5)));
    QCOMPARE(died.load(), reports);
    // kill with signal 0 only probes the pid; -1 shows it no longer exists at all, so the child
    // was reaped and not left a zombie.
    QCOMPARE(::kill(encoder.pid(), 0), -1); // reaped
}

void tst_EncoderProcess::unstartableProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("createNonExecutable");

    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing")) << false;
    QTest::newRow("not executable") << m_dir.filePath(QStringLiteral("plain")) << true;
}

void tst_EncoderProcess::unstartableProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, createNonExecutable);
    if (createNonExecutable) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QFile creates the file without execute permission, so start() meets an existing but
        // non-executable program.
        file.write("#!/bin/sh\n");
    }
    EncoderProcess encoder(std::make_shared<PcmRing>(2, 100), 0, false);
    // start() itself returns false for a program that cannot be run, and the encoder is left
    // inactive.
    QVERIFY(!encoder.start({program}));
    QVERIFY(!encoder.isActive());
}

void tst_EncoderProcess::stalledEncoderCanBeKilled()
{
    // The encoder reads nothing for a minute while far more than a pipe's
    // worth waits for it: the writer blocks, and only kill() ends it.
    auto ring = std::make_shared<PcmRing>(2, 96000);
    EncoderProcess encoder(ring, 0, false);
    QVERIFY(encoder.start({helper(QStringLiteral("passthrough_encoder")), QStringLiteral("--stall-ms"),
                           QStringLiteral("60000"), m_dir.filePath(QStringLiteral("stalled.raw"))}));
    writeCounter(*ring, 96000);
    encoder.stop();
    // stop() alone does not end it: the writer is still blocked on the full pipe, so waitFinished
    // gives up after 500 ms.
    QVERIFY(!encoder.waitFinished(std::chrono::milliseconds(500)));
    encoder.kill();
    QVERIFY(encoder.waitFinished(std::chrono::seconds(5)));
}

void tst_EncoderProcess::deadEncoderStopsWhereItWasFed()
{
    // The dead encoder never reads: its writer fills the pipe and blocks. What
    // lay in its pipe never reached its file, so its successor starts there.
    auto ring = std::make_shared<PcmRing>(2, 480000);
    EncoderProcess dead(ring, 0, false);
    QVERIFY(dead.start({helper(QStringLiteral("passthrough_encoder")), QStringLiteral("--stall-ms"),
                        QStringLiteral("60000"), m_dir.filePath(QStringLiteral("dead.raw"))}));
    std::atomic<int> died{0};
    dead.setDiedCallback([&died] { ++died; });
    // StdinPipe reports the child's stdin pipe in bytes; capacity / 4 frames fill it and 48000
    // more guarantee the writer blocks, e.g. a 65536-byte pipe takes 16384 frames plus 48000.
    const int capacity = StdinPipe::of(dead.pid()).capacity;
    QVERIFY(capacity > 0);
    writeCounter(*ring, std::size_t(capacity) / 4 + 48000); // more than the pipe holds
    // Waits until the pipe is completely full, so the child has read nothing and the writer is
    // stuck.
    QTRY_COMPARE(StdinPipe::of(dead.pid()).queued, capacity);
    writeCounter(*ring, 24000);
    QCOMPARE(::kill(dead.pid(), SIGKILL), 0);
    QTRY_COMPARE(died.load(), 1);

    // The fed position counts only frames the child consumed, not those left in its pipe, so it
    // stays 0.
    const std::uint64_t fed = dead.fedPosition();
    QCOMPARE(fed, std::uint64_t(0)); // it read nothing
    QVERIFY(fed < ring->writePosition());
    // stop() on a dead encoder returns its fed position, and the same value on a repeated call.
    QCOMPARE(dead.stop(), fed);
    QCOMPARE(dead.stop(), fed);
    QVERIFY(dead.waitFinished(std::chrono::seconds(5)));

    const QString output = m_dir.filePath(QStringLiteral("successor.raw"));
    // Starting at fed re-delivers everything that sat in the dead encoder's pipe.
    EncoderProcess successor(ring, fed, false);
    QVERIFY(successor.start({helper(QStringLiteral("passthrough_encoder")), output}));
    writeCounter(*ring, 10000);
    const std::uint64_t end = successor.stop();
    // The end is the ring's write position, as every frame here was written before stop().
    QCOMPARE(end, ring->writePosition());
    QVERIFY(successor.waitFinished(std::chrono::seconds(10)));
    QCOMPARE(successor.fedPosition(), end);
    QCOMPARE(successor.lostFrames(), std::uint64_t(0));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pcm = file.readAll();
    QCOMPARE(pcm.size(), qsizetype(end - fed) * 4);
    const QVector<qint16> left = AudioProbe::channelOfRaw(pcm, 2, 0);
    // The first left sample is fed cut to 16 bits, and no ramp breaks means the counter runs on
    // without a gap.
    QCOMPARE(quint16(left.first()), quint16(fed));
    QCOMPARE(AudioProbe::rampBreaks(left), 0);
}


// The tap sees every frame the file gets, in host order whatever the
// encoder is fed, each block timed by the capture, and the end of the input
// before the account turns final.
void tst_EncoderProcess::tapSeesWhatGoesIntoTheFile()
{
    // Capture time tied to frame 0 on the timeline.
    constexpr std::int64_t anchorUs = 1781000000000000;
    auto ring = std::make_shared<PcmRing>(2, 48000);
    auto timeline = std::make_shared<CaptureTimeline>(48000);
    writeCounter(*ring, 1000);
    timeline->observe(0, anchorUs, true);
    const QString output = m_dir.filePath(QStringLiteral("tapped.raw"));
    // Starts at frame 200 with big-endian feeding, so the tap's samples, checked in host order
    // below, cannot just be the bytes sent to the file.
    EncoderProcess encoder(ring, 200, true);
    auto tap = std::make_shared<RecordingTap>();
    tap->encoder = &encoder;
    encoder.setTap(tap, timeline);
    QVERIFY(encoder.start({helper(QStringLiteral("passthrough_encoder")), output}));
    for (int i = 0; i < 20; ++i) {
        writeCounter(*ring, 1500);
        // Each observation ties the current write position to the anchor plus position / 48000
        // seconds; at position 2500 that is anchor + 52083 µs after integer division.
        timeline->observe(ring->writePosition(), anchorUs + std::int64_t(ring->writePosition()) * 1000000 / 48000, false);
        QTest::qWait(20);
    }
    const std::uint64_t end = encoder.stop();
    QVERIFY(encoder.waitFinished(std::chrono::seconds(10)));
    QCOMPARE(tap->finishes, 1);
    // The tap had to be finished while the account was not yet final.
    QVERIFY(!tap->finalAtFinish);
    // Two samples per frame from frame 200 up to the end returned by stop().
    QCOMPARE(tap->received.size(), std::size_t(end - 200) * 2);
    for (std::size_t i = 0; i < tap->received.size() / 2; ++i) {
        const auto frame = quint16(200 + i);
        if (quint16(tap->received[2 * i]) != frame || quint16(tap->received[2 * i + 1]) != quint16(~frame))
            QFAIL(qPrintable(QStringLiteral("frame %1 the tap saw is wrong").arg(i)));
    }
    QVERIFY(tap->blocks.size() >= 2);
    for (const auto &[first, capturedUs] : tap->blocks) {
        QVERIFY(capturedUs);
        // A block starting at tap frame first begins at ring frame 200 + first; the 1 µs allowance
        // covers integer rounding.
        QCOMPARE_LE(std::abs(*capturedUs - (anchorUs + std::int64_t(200 + first) * 1000000 / 48000)), 1);
    }
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's byte count is two bytes per tap sample, so the file and the tap hold the same
    // frames.
    QCOMPARE(file.size(), qint64(tap->received.size()) * 2);
}

QTEST_GUILESS_MAIN(tst_EncoderProcess)
#include "tst_EncoderProcess.moc"
