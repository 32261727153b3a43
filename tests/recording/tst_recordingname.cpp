/*
 * Checks RecordingName::parse, which maps a logger number, folder and file name to the recording's
 * start time, or to an invalid time when the name is not that logger's. A data table covers
 * accepted day-folder and month-folder forms with no-overwrite counters, and rejects other
 * loggers, counters below 2, other or upper-case extensions, impossible dates and hours, a stray
 * line break, and foreign folders. A second test builds names with RecordingTarget::Build in both
 * folder modes, creates each file so the next build must choose another name, and checks that
 * every name parses back to the same time, and only for its own logger.
 */
#include "recording/RecordingName.h"
#include "recording/RecordingTarget.h"

#include <QTemporaryDir>
#include <QtTest>

// Retention trusts a file only when its names parse back to the logger.
class TestRecordingName : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<int>("logger");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDateTime>("expected"); // invalid: not the logger's own

        const QDateTime none;
        const QDateTime at(QDate(2026, 2, 28), QTime(14, 0, 5));
        QTest::newRow("day folder mp3") << 1 << "2026-02-28" << "1_14-00-05.mp3" << at;
        QTest::newRow("day folder m4a") << 1 << "2026-02-28" << "1_14-00-05.m4a" << at;
        // Counters of 2 or more are accepted, including multi-digit ones.
        QTest::newRow("no-overwrite counter") << 1 << "2026-02-28" << "1_14-00-05-2.mp3" << at;
        QTest::newRow("large counter") << 1 << "2026-02-28" << "1_14-00-05-137.mp3" << at;
        // In month folders the day moves into the file name, before the time.
        QTest::newRow("month folder") << 3 << "2026-02" << "3_28_14-00-05.m4a" << at;
        QTest::newRow("month folder counter") << 3 << "2026-02" << "3_28_14-00-05-3.mp3" << at;
        QTest::newRow("another logger") << 2 << "2026-02-28" << "1_14-00-05.mp3" << none;
        // Counters 1 and 0 are rejected; in the round-trip test, the second file at the same time
        // gets -2.
        QTest::newRow("counter 1 never written") << 1 << "2026-02-28" << "1_14-00-05-1.mp3" << none;
        QTest::newRow("counter 0") << 1 << "2026-02-28" << "1_14-00-05-0.mp3" << none;
        QTest::newRow("foreign extension") << 1 << "2026-02-28" << "1_14-00-05.wav" << none;
        QTest::newRow("backup copy") << 1 << "2026-02-28" << "1_14-00-05.mp3.bak" << none;
        QTest::newRow("upper case") << 1 << "2026-02-28" << "1_14-00-05.MP3" << none;
        QTest::newRow("leading zero") << 1 << "2026-02-28" << "01_14-00-05.mp3" << none;
        QTest::newRow("foreign name") << 1 << "2026-02-28" << "interview.mp3" << none;
        QTest::newRow("month form in day folder") << 1 << "2026-02-28" << "1_28_14-00-05.mp3" << none;
        QTest::newRow("day form in month folder") << 1 << "2026-02" << "1_14-00-05.mp3" << none;
        // That month has no 30th, so the day must fit the month given by the folder.
        QTest::newRow("day outside the month") << 1 << "2026-02" << "1_30_14-00-05.mp3" << none;
        QTest::newRow("no such date") << 1 << "2026-02-30" << "1_14-00-05.mp3" << none;
        QTest::newRow("hour 24") << 1 << "2026-02-28" << "1_24-00-05.mp3" << none;
        QTest::newRow("foreign folder") << 1 << "backup" << "1_14-00-05.mp3" << none;
        // A trailing line break in the name or the folder rejects the match; the whole string must
        // fit the pattern.
        QTest::newRow("name ending in a line break") << 1 << "2026-02-28" << "1_14-00-05.mp3\n" << none;
        QTest::newRow("folder ending in a line break") << 1 << "2026-02-28\n" << "1_14-00-05.mp3" << none;
        QTest::newRow("folder with suffix") << 1 << "2026-02-28.old" << "1_14-00-05.mp3" << none;
        QTest::newRow("lost+found") << 1 << "lost+found" << "1_14-00-05.mp3" << none;
    }

    void parse()
    {
        QFETCH(int, logger);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QDateTime, expected);
        // Rejected names compare equal to a default, invalid QDateTime.
        QCOMPARE(RecordingName::parse(logger, folder, file), expected);
    }

    // What the recorder names, retention recognises, in both folder forms and
    // with the no-overwrite counter.
    void namesOfNewRecordingsParseBack_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("day folders") << 0;
        QTest::newRow("month folders") << 1;
    }

    void namesOfNewRecordingsParseBack()
    {
        QFETCH(int, folderMode);
        QTemporaryDir dir;
        TStation station;
        station.RecordFolder = dir.path();
        const QDateTime at(QDate(2026, 12, 31), QTime(23, 0, 0));
        // Each round leaves its file on disk, so rounds two and three get counter names that must
        // still parse back to `at`.
        for (int round = 0; round < 3; ++round) {
            const RecordingTarget target = RecordingTarget::Build(4, station, folderMode, at);
            QFile file(target.Filename);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // FilenameDB is the folder and the file name joined by one slash.
            const QStringList parts = target.FilenameDB.split(QLatin1Char('/'));
            QCOMPARE(parts.size(), 2);
            QCOMPARE(RecordingName::parse(4, parts[0], parts[1]), at);
            // The same name read for logger 3 must be rejected.
            QVERIFY(!RecordingName::parse(3, parts[0], parts[1]).isValid());
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordingName)
#include "tst_recordingname.moc"
