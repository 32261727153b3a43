#include "platform/PcmRing.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Frame f holds (f, ~f) as 16-bit values, so every frame tells where it came from.
std::vector<std::int16_t> counterFrames(std::uint64_t first, std::size_t frames)
{
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = std::int16_t(std::uint16_t(first + i));
        samples[2 * i + 1] = std::int16_t(~std::uint16_t(first + i));
    }
    return samples;
}

void writeCounter(PcmRing &ring, std::uint64_t frames, std::size_t block)
{
    for (std::uint64_t done = 0; done < frames;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(block, frames - done));
        ring.write(counterFrames(ring.writePosition(), n).data(), n);
        done += n;
    }
}

// Index of the first frame that does not belong at position first + i; -1 when all do.
qsizetype firstWrongFrame(const std::int16_t *samples, std::size_t frames, std::uint64_t first)
{
    const std::vector<std::int16_t> expected = counterFrames(first, frames);
    for (std::size_t i = 0; i < frames * 2; ++i) {
        if (samples[i] != expected[i])
            return qsizetype(i / 2);
    }
    return -1;
}

} // namespace

class tst_PcmRing : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void nullWriteIsSilence();
    void concurrentReadersGetIntactFramesOrCountThemLost();
    void waitingReaderWakesForTheNextWriteOrWhenWoken();
};

void tst_PcmRing::read_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("block"); // frames per write
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("end"); // -1: open
    QTest::addColumn<int>("maxFrames");
    QTest::addColumn<int>("expectedFrames");
    QTest::addColumn<int>("expectedLost");

    QTest::newRow("all retained") << 100 << 80 << 7 << 0 << -1 << 1000 << 80 << 0;
    QTest::newRow("up to the end index") << 100 << 80 << 7 << 10 << 50 << 1000 << 40 << 0;
    QTest::newRow("end beyond what is written") << 100 << 80 << 7 << 70 << 90 << 1000 << 10 << 0;
    QTest::newRow("at most maxFrames") << 100 << 80 << 7 << 5 << -1 << 30 << 30 << 0;
    QTest::newRow("across the wrap") << 100 << 130 << 7 << 60 << -1 << 1000 << 70 << 0;
    QTest::newRow("nothing new") << 100 << 50 << 7 << 50 << -1 << 1000 << 0 << 0;
    QTest::newRow("end already reached") << 100 << 50 << 7 << 30 << 30 << 1000 << 0 << 0;
    QTest::newRow("reader overtaken") << 100 << 250 << 7 << 100 << -1 << 1000 << 100 << 50;
    QTest::newRow("reader overtaken, end inside") << 100 << 250 << 7 << 0 << 200 << 1000 << 50 << 150;
    QTest::newRow("one write larger than the ring") << 100 << 350 << 350 << 0 << -1 << 1000 << 100 << 250;
}

void tst_PcmRing::read()
{
    QFETCH(int, capacity);
    QFETCH(int, written);
    QFETCH(int, block);
    QFETCH(int, from);
    QFETCH(int, end);
    QFETCH(int, maxFrames);
    QFETCH(int, expectedFrames);
    QFETCH(int, expectedLost);

    PcmRing ring(2, std::size_t(capacity));
    writeCounter(ring, std::uint64_t(written), std::size_t(block));
    QCOMPARE(ring.writePosition(), std::uint64_t(written));

    std::vector<std::int16_t> out(std::size_t(maxFrames) * 2);
    std::uint64_t position = std::uint64_t(from);
    const std::uint64_t until = end < 0 ? UINT64_MAX : std::uint64_t(end);
    const PcmRing::ReadResult result = ring.read(position, until, out.data(), std::size_t(maxFrames));
    QCOMPARE(result.frames, std::size_t(expectedFrames));
    QCOMPARE(result.lost, std::uint64_t(expectedLost));
    QCOMPARE(position, std::uint64_t(from + expectedLost + expectedFrames));
    QCOMPARE(firstWrongFrame(out.data(), result.frames, position - result.frames), qsizetype(-1));
}

void tst_PcmRing::nullWriteIsSilence()
{
    PcmRing ring(2, 16);
    writeCounter(ring, 16, 16); // every slot non-zero except frame 0's left
    ring.write(nullptr, 10);
    std::vector<std::int16_t> out(20, 1);
    std::uint64_t position = 16;
    QCOMPARE(ring.read(position, UINT64_MAX, out.data(), 10).frames, std::size_t(10));
    QCOMPARE(out, std::vector<std::int16_t>(20, 0));
}

void tst_PcmRing::concurrentReadersGetIntactFramesOrCountThemLost()
{
    // A small ring and a fast producer: the slow reader is overtaken again and
    // again while it copies, which is where torn frames would show.
    constexpr std::uint64_t total = 3'000'000;
    constexpr std::size_t block = 480;
    PcmRing ring(2, 4800);

    struct Reader
    {
        int pauseEvery = 0; // reads between pauses; 0 never pauses
        std::uint64_t frames = 0;
        std::uint64_t lost = 0;
        std::uint64_t wrongAt = UINT64_MAX;
        std::uint64_t position = 0;
    };
    Reader fast;
    Reader slow{3};
    std::atomic<bool> produced{false};

    auto read = [&ring, &produced](Reader *reader) {
        std::vector<std::int16_t> out(1024 * 2);
        for (int reads = 1;; ++reads) {
            const bool last = produced.load();
            const PcmRing::ReadResult r = ring.read(reader->position, total, out.data(), 1024);
            reader->frames += r.frames;
            reader->lost += r.lost;
            const qsizetype wrong = firstWrongFrame(out.data(), r.frames, reader->position - r.frames);
            if (wrong >= 0 && reader->wrongAt == UINT64_MAX)
                reader->wrongAt = reader->position - r.frames + std::uint64_t(wrong);
            if (reader->position >= total || (last && r.frames == 0 && r.lost == 0))
                return;
            if (reader->pauseEvery && reads % reader->pauseEvery == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread fastThread(read, &fast);
    std::thread slowThread(read, &slow);
    writeCounter(ring, total, block);
    produced.store(true);
    fastThread.join();
    slowThread.join();

    for (const Reader *reader : {&fast, &slow}) {
        QCOMPARE(reader->wrongAt, UINT64_MAX);
        QCOMPARE(reader->position, total);
        QCOMPARE(reader->frames + reader->lost, total);
    }
    QVERIFY2(slow.lost > 0, "the slow reader was never overtaken; the test proves nothing");
}

// A reader that caught up sleeps until a write passes its position or it is
// woken, not until its timeout, and a position already passed does not wait.
// The writes race the start of each wait, where a lost wake-up would show as
// a wait of the whole timeout.
void tst_PcmRing::waitingReaderWakesForTheNextWriteOrWhenWoken()
{
    constexpr auto longTimeout = std::chrono::seconds(60);
    constexpr qint64 stuckMs = 5000;
    constexpr std::uint64_t rounds = 300;
    PcmRing ring(2, 4096);
    const std::vector<std::int16_t> frame(2, 1);

    std::atomic<std::uint64_t> waitingAt{UINT64_MAX};
    qint64 longestMs = 0;
    std::thread reader([&] {
        for (std::uint64_t position = 0; position < rounds; ++position) {
            waitingAt.store(position);
            QElapsedTimer waited;
            waited.start();
            ring.waitBeyond(position, longTimeout);
            longestMs = std::max(longestMs, waited.elapsed());
        }
    });
    for (std::uint64_t k = 0; k < rounds; ++k) {
        while (waitingAt.load() != k)
            std::this_thread::yield();
        // Now and then the reader is surely asleep before the write.
        if (k % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        ring.write(frame.data(), 1);
    }
    reader.join();
    QVERIFY2(longestMs < stuckMs, qPrintable(QStringLiteral("a wait took %1 ms").arg(longestMs)));

    std::atomic<bool> done{false};
    std::thread woken([&] {
        ring.waitBeyond(rounds, longTimeout);
        done = true;
    });
    QTest::qWait(100);
    QVERIFY(!done);
    // Again and again: the reader may not be asleep yet at the first call.
    QTRY_VERIFY_WITH_TIMEOUT((ring.wakeReaders(), done.load()), 10000);
    woken.join();

    QElapsedTimer passed;
    passed.start();
    ring.waitBeyond(rounds - 1, longTimeout);
    QVERIFY(passed.elapsed() < stuckMs);
}

QTEST_GUILESS_MAIN(tst_PcmRing)
#include "tst_PcmRing.moc"
