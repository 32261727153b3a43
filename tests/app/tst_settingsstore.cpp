/*
 * Tests how SettingsStore reads an INI-style settings file into TAppSettings and a window
 * position, and how it writes the position back. Each test makes a TempProgramFolder and may write
 * the file by hand. It then builds a SettingsStore on folder.configFile() and calls LoadSettings,
 * with a fallback position and an out pointer, then LoadAudioSettings. The cases cover defaults
 * for a missing file, values read from each section, malformed contents falling back to defaults,
 * 16-bit fields keeping their low bits, and a saved position reading back.
 */
#include "app/SettingsStore.h"
#include "support/TempProgramFolder.h"

#include <QtTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void freshFolderGivesDefaults()
    {
        TempProgramFolder folder;
        const SettingsStore store(folder.configFile());
        TAppSettings settings;
        QPoint position;
        // QPoint(33, 44) is the fallback, and it is copied into position because the file has no
        // [Main Window] section.
        store.LoadSettings(settings, QPoint(33, 44), &position);
        store.LoadAudioSettings(settings);

        QCOMPARE(settings.ConfirmExit, true);
        QCOMPARE(settings.ScheduleEnabled, false);
        QCOMPARE(settings.FolderMode, std::int16_t(0));
        QCOMPARE(settings.Freq, 44100);
        QCOMPARE(settings.DeviceName, QString());
        QCOMPARE(position, QPoint(33, 44));
        for (int n = 1; n <= LoggerCount; ++n) {
            const TStation &s = settings.station(n);
            QCOMPARE(s.RecordFolder, QStringLiteral("/opt/lampp/htdocs/logger%1").arg(n));
            QCOMPARE(s.Encoder, std::int16_t(0));
            QCOMPARE(s.Bitrate, 24);
            QCOMPARE(s.FDKAAC_Profile, 2);
            QCOMPARE(s.FDKAAC_BitrateMode, std::int16_t(1));
            QCOMPARE(s.LameMP3_BitrateMode, std::int16_t(0));
            QCOMPARE(s.LameMP3_Quality, std::int16_t(5));
            QCOMPARE(s.LameMP3_Min_Bitrate, 24);
            QCOMPARE(s.LameMP3_Max_Bitrate, 24);
            QCOMPARE(s.RecordDeviceName, QString());
            QCOMPARE(s.RecordInputName, QString());
            QCOMPARE(s.RecordFreq, 44100);
            QCOMPARE(s.RecordChannels, 1);
            QCOMPARE(s.Active, false);
        }
        QVERIFY(!QFile::exists(folder.configFile())); // reading creates nothing
    }

    void handWrittenValuesReadBack()
    {
        TempProgramFolder folder;
        // The [appsettings] header is written in lower case and its values are still read. The
        // numbers cover hex (Bitrate=0x40), a value with a space, keys with spaces, and a negative
        // Left.
        folder.writeConfig("[appsettings]\nConfirmExit=0\nScheduleEnabled=1\nFolderMode=2\n"
                           "[Station 3 Settings]\nRecordFolder=/srv/rec 3\nEncoder=1\nBitrate=0x40\n"
                           "FDKAAC Profile=5\nFDKAAC BitrateMode=3\nLame BitrateMode=1\nLame Quality=2\n"
                           "Lame Min Bitrate=32\nLame Max Bitrate=320\nRecordDeviceName=Monitor of Line_In_3\n"
                           "RecordInputName=Mic\nRecordFreq=48000\nRecordChannels=2\n"
                           "[Audio Settings]\nDeviceName=Card\nFreq=22050\n"
                           "[Main Window]\nLeft=-20\nTop=700\n");
        const SettingsStore store(folder.configFile());
        TAppSettings settings;
        settings.station(3).Active = true; // a load starts every logger inactive
        QPoint position;
        store.LoadSettings(settings, QPoint(1, 1), &position);
        store.LoadAudioSettings(settings);

        QCOMPARE(settings.ConfirmExit, false);
        QCOMPARE(settings.ScheduleEnabled, true);
        QCOMPARE(settings.FolderMode, std::int16_t(2));
        QCOMPARE(settings.DeviceName, QStringLiteral("Card"));
        QCOMPARE(settings.Freq, 22050);
        QCOMPARE(position, QPoint(-20, 700));
        const TStation &s = settings.station(3);
        QCOMPARE(s.Active, false);
        QCOMPARE(s.RecordFolder, QStringLiteral("/srv/rec 3"));
        QCOMPARE(s.Encoder, std::int16_t(1));
        // 0x40 in hex is 64.
        QCOMPARE(s.Bitrate, 64);
        QCOMPARE(s.FDKAAC_Profile, 5);
        QCOMPARE(s.FDKAAC_BitrateMode, std::int16_t(3));
        QCOMPARE(s.LameMP3_BitrateMode, std::int16_t(1));
        QCOMPARE(s.LameMP3_Quality, std::int16_t(2));
        QCOMPARE(s.LameMP3_Min_Bitrate, 32);
        QCOMPARE(s.LameMP3_Max_Bitrate, 320);
        QCOMPARE(s.RecordDeviceName, QStringLiteral("Monitor of Line_In_3"));
        QCOMPARE(s.RecordInputName, QStringLiteral("Mic"));
        QCOMPARE(s.RecordFreq, 48000);
        QCOMPARE(s.RecordChannels, 2);
        // Station 1 has no section in the file, so it keeps its default folder while station 3 is
        // overridden.
        QCOMPARE(settings.station(1).RecordFolder, QStringLiteral("/opt/lampp/htdocs/logger1"));
    }

    void malformedConfigReadsDefaults_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // The bytes form a fixed, repeatable pattern that starts with a NUL, so every run feeds
        // the store the same junk.
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) % 256);
        QTest::newRow("binary junk") << junk;
        // Each bad value has a different shape: FolderMode overflows 16 bits, the boolean is a
        // word, a number has a suffix, a value is empty, "0x" has no digits, and a number has a
        // doubled sign.
        QTest::newRow("huge and bad values")
            << QByteArray("[AppSettings]\nFolderMode=99999999999999\nScheduleEnabled=maybe\n"
                          "[Station 1 Settings]\nBitrate=12kbps\nEncoder=\nRecordFreq=0x\nRecordChannels=--1\n");
        // Keys that come before any section header must not end up in a station.
        QTest::newRow("no sections") << QByteArray("Bitrate=128\nEncoder=1\n");
        // A one-MiB run of nines overflows any integer, and Bitrate must still read as its default
        // of 24.
        QTest::newRow("a very long line") << QByteArray("[Station 1 Settings]\nBitrate=") + QByteArray(1 << 20, '9') + "\n";
    }

    void malformedConfigReadsDefaults()
    {
        QFETCH(QByteArray, contents);
        TempProgramFolder folder;
        folder.writeConfig(contents);
        const SettingsStore store(folder.configFile());
        TAppSettings settings;
        QPoint position;
        store.LoadSettings(settings, QPoint(5, 6), &position);
        store.LoadAudioSettings(settings);
        // Every data row expects the same defaults.
        QCOMPARE(settings.FolderMode, std::int16_t(0));
        QCOMPARE(settings.ScheduleEnabled, false);
        QCOMPARE(position, QPoint(5, 6));
        const TStation &s = settings.station(1);
        QCOMPARE(s.Bitrate, 24);
        QCOMPARE(s.Encoder, std::int16_t(0));
        QCOMPARE(s.RecordFreq, 44100);
        QCOMPARE(s.RecordChannels, 1);
    }

    void sixteenBitFieldsKeepLowBits()
    {
        TempProgramFolder folder;
        // 65536 is 0x10000, so its low 16 bits give 0. 65537 is 0x10001, so its low 16 bits give
        // 1.
        folder.writeConfig("[AppSettings]\nFolderMode=65536\n[Station 2 Settings]\nEncoder=65537\n");
        TAppSettings settings;
        // A null position pointer is accepted when the caller doesn't need the window position.
        SettingsStore(folder.configFile()).LoadSettings(settings, QPoint(), nullptr);
        QCOMPARE(settings.FolderMode, std::int16_t(0));
        QCOMPARE(settings.station(2).Encoder, std::int16_t(1));
    }

    void windowPositionRoundTrip()
    {
        TempProgramFolder folder;
        // The leading comment line checks that saving keeps text the store itself would not write.
        folder.writeConfig("; keep me\n[Station 1 Settings]\nBitrate=128\n");
        const SettingsStore store(folder.configFile());
        store.SaveWindowPosition(QPoint(120, 80));
        TAppSettings settings;
        QPoint position;
        store.LoadSettings(settings, QPoint(), &position);
        QCOMPARE(position, QPoint(120, 80));
        QCOMPARE(settings.station(1).Bitrate, 128);
        // Saving leaves the existing text byte for byte and appends the [Main Window] section
        // after it.
        QVERIFY(folder.readConfig().startsWith("; keep me\n[Station 1 Settings]\nBitrate=128\n[Main Window]\n"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
