/*
 * Checks LedgerWriter, which appends one JSON line per record to a day's ledger file in a given
 * folder. Four threads, each with its own writer, must leave every line whole and each logger's
 * lines in order. Existing bytes must be kept, and text after a torn last line must start cleanly.
 * An unwritable folder must be reported once per recorded file, and errno values must turn into
 * fixed messages. Results are read back through LedgerReader.
 */
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The day every ledger line in these tests is written under.
const QDate day(2026, 12, 12);

// Even indexes give open records and odd ones the matching close, so 2k and 2k+1 share file and
// hour k; lineOf(3, 5) closes file 3_02-00-00.mp3 at 02:00 with 172800005 frames.
LedgerLine lineOf(int logger, int index)
{
    LedgerLine line;
    line.event = index % 2 ? LedgerLine::Event::Close : LedgerLine::Event::Open;
    line.logger = logger;
    line.file = QStringLiteral("2026-12-12/%1_%2-00-00.mp3").arg(logger).arg(index / 2, 2, 10, QLatin1Char('0'));
    line.encoder = QStringLiteral("mp3");
    // Long lines: more than a pipe or a page would take in one piece.
    line.command = QStringLiteral("lame -r -s 48 -q 5 -b 128 -m j - \"%1\"").arg(QString(5000, QChar(u'a' + logger)));
    line.rate = 48000;
    line.channels = 2;
    line.firstSample = QDateTime(day, QTime(index / 2, 0));
    if (line.event == LedgerLine::Event::Close) {
        // Adding the index makes every close record distinct, so a line read back in the wrong
        // place fails the comparison.
        line.frames = 172800000 + index;
        line.sha256 = QString(64, QLatin1Char('0'));
    }
    return line;
}

} // namespace

class tst_LedgerWriter : public QObject
{
    Q_OBJECT

private slots:
    void namesTheDaysLedger()
    {
        // The ledger sits directly in the given folder, named from the day in ISO form with a
        // .jsonl suffix.
        QCOMPARE(LedgerWriter::pathFor(QStringLiteral("/rec/2026-12"), day), QStringLiteral("/rec/2026-12/ledger-2026-12-12.jsonl"));
    }

    // Four loggers sharing one folder close and open their files at the hour
    // at once: every line arrives whole, in each logger's own order.
    void fourWritersNeverBreakALine()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int linesEach = 200;
        std::vector<std::thread> loggers;
        // append returns an optional error text, so any engaged result counts as a failure.
        std::atomic<int> failures{0};
        for (int logger = 1; logger <= 4; ++logger) {
            // logger is captured by value because the loop variable changes while the threads run.
            loggers.emplace_back([&, logger] {
                LedgerWriter writer;
                for (int i = 0; i < linesEach; ++i) {
                    if (writer.append(dir.path(), day, lineOf(logger, i)))
                        ++failures;
                }
            });
        }
        for (std::thread &logger : loggers)
            logger.join();
        QCOMPARE(failures.load(), 0);

        const LedgerReader::Result result = LedgerReader::read(LedgerWriter::pathFor(dir.path(), day));
        QVERIFY(result.opened);
        QCOMPARE(result.bad.size(), 0);
        QCOMPARE(result.lines.size(), 4 * linesEach);
        // next[n] is the index expected next from logger n; five entries let loggers 1 to 4 index
        // directly.
        QList<int> next(5, 0);
        for (const LedgerLine &line : result.lines) {
            // Lines of different loggers may interleave, but each logger's lines must come in
            // index order.
            QCOMPARE(line, lineOf(line.logger, next[line.logger]));
            ++next[line.logger];
        }
    }

    // Lines are only ever added: what was there stays byte for byte.
    void appendsAndNeverRewrites()
    {
        QTemporaryDir dir;
        const QString path = LedgerWriter::pathFor(dir.path(), day);
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // A hand-written line that is not a ledger record must still be left exactly as it was.
        existing.write("{\"hand\":\"edited\"}\n");
        existing.close();
        LedgerWriter writer;
        // An empty optional means the line was written.
        QVERIFY(!writer.append(dir.path(), day, lineOf(1, 0)));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("{\"hand\":\"edited\"}\n") + lineOf(1, 0).toJson() + '\n');
    }

    // A power cut tore the last line off short: the lines after it start on
    // their own, and only the torn one is lost.
    void tornLineTakesNothingWithIt()
    {
        QTemporaryDir dir;
        const QString path = LedgerWriter::pathFor(dir.path(), day);
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // The second record is cut to 100 bytes with no line break, as a power cut would leave it.
        existing.write(lineOf(1, 0).toJson() + '\n' + lineOf(1, 1).toJson().left(100));
        existing.close();
        LedgerWriter writer;
        QVERIFY(!writer.append(dir.path(), day, lineOf(1, 2)));
        QVERIFY(!writer.append(dir.path(), day, lineOf(1, 3)));
        const LedgerReader::Result result = LedgerReader::read(path);
        QCOMPARE(result.lines, (QList<LedgerLine>{lineOf(1, 0), lineOf(1, 2), lineOf(1, 3)}));
        QCOMPARE(result.bad.size(), 1);
        QCOMPARE(result.bad.first().number, 2);
    }

    // An unwritable date folder is reported once per recording, not once per line.
    void unwritableFolderIsReportedOncePerFile()
    {
        QTemporaryDir dir;
        // This folder is never created, so every append to it fails.
        const QString missing = dir.filePath(QStringLiteral("no such folder"));
        LedgerWriter writer;
        const auto first = writer.append(missing, day, lineOf(1, 0));
        QVERIFY(first);
        // The message names the recorded file and ends with the ENOENT text from errorText.
        QVERIFY2(first->contains(lineOf(1, 0).file), qPrintable(*first));
        QVERIFY2(first->endsWith(QStringLiteral(": folder tidak ada")), qPrintable(*first));
        // Index 1 shares index 0's file, so its failure is not reported again; index 2 is a new
        // file and is.
        QVERIFY(!writer.append(missing, day, lineOf(1, 1))); // the same file's close line
        QVERIFY(writer.append(missing, day, lineOf(1, 2)));  // the next file
    }

    // Maps each errno to its expected text; any value not in the table falls back to a message
    // carrying the number.
    void systemErrorsInWords_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("disk full") << ENOSPC << "disk penuh";
        QTest::newRow("access") << EACCES << "tidak ada izin";
        QTest::newRow("permission") << EPERM << "tidak ada izin";
        QTest::newRow("no folder") << ENOENT << "folder tidak ada";
        QTest::newRow("read-only") << EROFS << "sistem berkas hanya-baca";
        QTest::newRow("input/output") << EIO << "kesalahan masukan/keluaran";
        QTest::newRow("a folder") << EISDIR << "berupa folder, bukan berkas";
        QTest::newRow("any other") << EMLINK << QStringLiteral("kesalahan sistem nomor %1").arg(EMLINK);
    }
    void systemErrorsInWords()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(LedgerWriter::errorText(error), text);
    }
};

QTEST_GUILESS_MAIN(tst_LedgerWriter)
#include "tst_ledgerwriter.moc"
