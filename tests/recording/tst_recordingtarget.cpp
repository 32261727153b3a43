/*
 * Checks RecordingTarget::Build, which turns a logger number, a station's settings, a folder mode
 * and a start time into an encoder name, a file name relative to the record folder, the full path,
 * the date folder and the encoder's command line. Table rows pin exact names and commands for MP3
 * and AAC, CBR and VBR, several rates, year boundaries and the day and month folder layouts. Other
 * tests check that an existing file gets a numbered name, that a missing record folder is not
 * created and that an unknown encoder yields an empty name and command. Build looks at the disk,
 * so every test works in a temporary directory.
 */
#include "recording/RecordingTarget.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestRecordingTarget : public QObject
{
    Q_OBJECT

    static TStation mp3Station(const QString &folder)
    {
        // Baseline is MP3, CBR, quality 5, 128 kbps, mono 44100 Hz; rows override encoder, mode,
        // channels and rate.
        TStation s;
        s.RecordFolder = folder;
        s.Encoder = 0;
        s.LameMP3_BitrateMode = 0;
        s.LameMP3_Quality = 5;
        s.Bitrate = 128;
        s.LameMP3_Min_Bitrate = 32;
        s.LameMP3_Max_Bitrate = 192;
        s.RecordChannels = 1;
        s.RecordFreq = 44100;
        return s;
    }

private slots:
    // Folder mode 0 gives yyyy-MM-dd folders; modes 1 and 2 give yyyy-MM folders with the day
    // moved into the file name.
    void namesAndCommands_data()
    {
        QTest::addColumn<int>("logger");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("bitrateMode");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("encoderName");
        QTest::addColumn<QString>("filenameDB");
        QTest::addColumn<QString>("commandHead"); // the command up to the quoted file name

        const QDateTime march(QDate(2018, 3, 7), QTime(14, 5, 9));
        // Logger 2 started at 14:05:09 on 2018-03-07 gives 2018-03-07/2_14-05-09.mp3; 44100 Hz is
        // written as -s 44.1 in kHz, mono as -m m.
        QTest::newRow("worked example mp3") << 2 << 0 << 0 << 1 << 44100 << 0 << march << "mp3"
                                            << "2018-03-07/2_14-05-09.mp3" << "lame -r -s 44.1 -q 5 -b 128 -m m - ";
        // AAC uses .m4a, gives fdkaac raw input with channels and rate in Hz and 16-bit big-endian
        // samples, and names the output after -o.
        QTest::newRow("worked example aac") << 2 << 1 << 0 << 2 << 44100 << 0 << march << "aac"
                                            << "2018-03-07/2_14-05-09.m4a"
                                            << "fdkaac --silent -b 128 --ignorelength -R --raw-channels 2 --raw-rate 44100 "
                                               "--raw-format S16B - -o ";
        QTest::newRow("stereo mp3 is joint") << 1 << 0 << 0 << 2 << 48000 << 0 << march << "mp3"
                                             << "2018-03-07/1_14-05-09.mp3" << "lame -r -s 48 -q 5 -b 128 -m j - ";
        // VBR adds -v with the station's minimum and maximum, 32 and 192, and --quiet; 22050 Hz
        // becomes 22.05.
        QTest::newRow("vbr uses min and max") << 3 << 0 << 1 << 2 << 22050 << 0 << march << "mp3"
                                              << "2018-03-07/3_14-05-09.mp3"
                                              << "lame -r -s 22.05 -q 5 -v -b 32 -B 192 -m j --quiet - ";
        QTest::newRow("32 kHz") << 3 << 0 << 0 << 1 << 32000 << 0 << march << "mp3" << "2018-03-07/3_14-05-09.mp3"
                                << "lame -r -s 32 -q 5 -b 128 -m m - ";
        // A start at the last second of a year stays in that day's folder.
        QTest::newRow("new year's eve") << 4 << 0 << 0 << 1 << 44100 << 0 << QDateTime(QDate(2018, 12, 31), QTime(23, 59, 59))
                                        << "mp3" << "2018-12-31/4_23-59-59.mp3" << "lame -r -s 44.1 -q 5 -b 128 -m m - ";
        QTest::newRow("midnight") << 4 << 0 << 0 << 1 << 44100 << 0 << QDateTime(QDate(2019, 1, 1), QTime(0, 0, 0))
                                  << "mp3" << "2019-01-01/4_00-00-00.mp3" << "lame -r -s 44.1 -q 5 -b 128 -m m - ";
        // In a month folder the day becomes part of the name: 1_07_14-05-09.
        QTest::newRow("month folder names the day") << 1 << 0 << 0 << 1 << 44100 << 1 << march << "mp3"
                                                    << "2018-03/1_07_14-05-09.mp3" << "lame -r -s 44.1 -q 5 -b 128 -m m - ";
        QTest::newRow("folder mode 2 is monthly") << 1 << 1 << 0 << 1 << 48000 << 2 << march << "aac"
                                                  << "2018-03/1_07_14-05-09.m4a"
                                                  << "fdkaac --silent -b 128 --ignorelength -R --raw-channels 1 --raw-rate 48000 "
                                                     "--raw-format S16B - -o ";
    }

    void namesAndCommands()
    {
        QFETCH(int, logger);
        QFETCH(int, encoder);
        QFETCH(int, bitrateMode);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, folderMode);
        QFETCH(QDateTime, start);
        QFETCH(QString, encoderName);
        QFETCH(QString, filenameDB);
        QFETCH(QString, commandHead);

        QTemporaryDir dir;
        // The space in the path is why the command must quote the file name.
        const QString folder = dir.path() + "/logger " + QString::number(logger); // a space, as operators do
        QDir().mkpath(folder);
        TStation s = mp3Station(folder);
        s.Encoder = std::int16_t(encoder);
        s.LameMP3_BitrateMode = std::int16_t(bitrateMode);
        s.RecordChannels = channels;
        s.RecordFreq = rate;

        const RecordingTarget t = RecordingTarget::Build(logger, s, folderMode, start);
        QCOMPARE(t.EncoderName, encoderName);
        QCOMPARE(t.FilenameDB, filenameDB);
        QCOMPARE(t.Filename, folder + "/" + filenameDB);
        QCOMPARE(t.Command, commandHead + "\"" + t.Filename + "\"");
        // Build creates the date folder when the record folder exists.
        QVERIFY(QFileInfo(t.DateFolder).isDir());
        QCOMPARE(t.DateFolder, QFileInfo(t.Filename).path());
    }

    // Each target's file is created before the next Build, so the same start gives the names -2
    // and -3 before the extension instead of reusing the first.
    void neverOverwritesAnEarlierFile()
    {
        QTemporaryDir dir;
        const TStation s = mp3Station(dir.path());
        const QDateTime start(QDate(2026, 12, 13), QTime(10, 0, 0));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const RecordingTarget t = RecordingTarget::Build(2, s, 0, start);
            QFile f(t.Filename);
            QVERIFY(f.open(QIODevice::WriteOnly)); // the encoder's file
            names.append(t.FilenameDB);
        }
        QCOMPARE(names, QStringList({"2026-12-13/2_10-00-00.mp3", "2026-12-13/2_10-00-00-2.mp3",
                                     "2026-12-13/2_10-00-00-3.mp3"}));
    }

    // In month mode the same hour on 1 and 2 December shares the folder 2026-12; only the day in
    // the name keeps the files apart.
    void sameHourOnOtherDaysOfAMonthKeepsBothFiles()
    {
        QTemporaryDir dir;
        const TStation s = mp3Station(dir.path());
        const RecordingTarget first = RecordingTarget::Build(1, s, 1, QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0)));
        QFile f(first.Filename);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const RecordingTarget second = RecordingTarget::Build(1, s, 1, QDateTime(QDate(2026, 12, 2), QTime(10, 0, 0)));
        QVERIFY(first.Filename != second.Filename);
        QCOMPARE(second.FilenameDB, QStringLiteral("2026-12/1_02_10-00-00.mp3"));
    }

    void missingRecordFolderIsNotCreated()
    {
        QTemporaryDir dir;
        const TStation s = mp3Station(dir.path() + "/absent");
        // The relative name is still built although the record folder is absent.
        const RecordingTarget t = RecordingTarget::Build(1, s, 0, QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0)));
        QVERIFY(!QFileInfo::exists(t.DateFolder));
        QVERIFY(!QFileInfo::exists(dir.path() + "/absent"));
        QCOMPARE(t.FilenameDB, QStringLiteral("2026-12-13/1_09-00-00.mp3"));
    }

    void unknownEncoderGivesNothing()
    {
        QTemporaryDir dir;
        TStation s = mp3Station(dir.path());
        // 7 matches neither encoder the tests use, 0 or 1.
        s.Encoder = 7;
        const RecordingTarget t = RecordingTarget::Build(1, s, 0, QDateTime::currentDateTime());
        QVERIFY(t.EncoderName.isEmpty());
        QVERIFY(t.Command.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordingTarget)
#include "tst_recordingtarget.moc"
