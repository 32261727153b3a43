/*
 * Checks the MP3 and AAC choice tables, and how their Load, RangeValid and Store map between a
 * TStation record and dialog list positions. Position -1 means nothing is selected. Each data
 * function builds its rows from freshStation, and the matching slot fetches them and compares the
 * positions or the stored fields. The last test ties Store to RecordingTarget::encoderCommand,
 * showing which AAC fields change the encoder's command line and which do not.
 */
#include "recording/AacEncoderSettings.h"
#include "recording/LameEncoderSettings.h"
#include "recording/RecordingTarget.h"

#include <QtTest>

namespace {

// A logger as a fresh config.ini leaves it.
TStation freshStation()
{
    TStation s;
    s.RecordFreq = 44100;
    s.RecordChannels = 1;
    // Bitrate is shared by both encoders: 24 is position 2 in the MP3 list and position 0 in the
    // AAC list, as the fresh rows below expect.
    s.Bitrate = 24;
    s.FDKAAC_Profile = 2;
    s.FDKAAC_BitrateMode = 1;
    s.LameMP3_BitrateMode = 0;
    s.LameMP3_Quality = 5;
    s.LameMP3_Min_Bitrate = 24;
    s.LameMP3_Max_Bitrate = 24;
    return s;
}

using Lame = LameEncoderSettings;
using Aac = AacEncoderSettings;

} // namespace

// Needed so TStation can be a QTest column type, which lameLoad_data and aacLoad_data use.
Q_DECLARE_METATYPE(TStation)

class TestEncoderSettings : public QObject
{
    Q_OBJECT

private slots:
    void tables()
    {
        QCOMPARE(Lame::BitrateModes().titles(),
                 QStringList({"CBR (Constant BitRate)", "VBR (Variable BitRate)"}));
        QCOMPARE(Lame::Qualities().titles(), QStringList({"Normal", "Very High", "High", "Low"}));
        // Quality positions follow the shown order, not the stored value: position 0 "Normal"
        // stores 5, position 3 "Low" stores 7.
        QCOMPARE(Lame::Qualities().value(0), 5);
        QCOMPARE(Lame::Qualities().value(3), 7);
        const ChoiceList &mp3 = Lame::Bitrates();
        // The 17 bitrates run from 8 to 312 Kbps, so a value such as 320 gets -1 rather than the
        // nearest position.
        QCOMPARE(mp3.size(), 17);
        QCOMPARE(mp3.titles().constFirst(), QStringLiteral("8 Kbps"));
        QCOMPARE(mp3.titles().constLast(), QStringLiteral("312 Kbps"));
        QCOMPARE(mp3.value(2), 24);
        QCOMPARE(mp3.indexOfValue(320), -1);

        QCOMPARE(Aac::Profiles().size(), 8);
        QCOMPARE(Aac::Profiles().titles().at(2), QStringLiteral("MPEG-4 HE-AAC v2 (SBR+PS)"));
        // A profile's position differs from its stored number: position 2 stores 29 and position 7
        // stores 156, which aacLoad_data's last row relies on.
        QCOMPARE(Aac::Profiles().value(2), 29);
        QCOMPARE(Aac::Profiles().value(7), 156);
        QCOMPARE(Aac::BitrateModes().titles(), QStringList({"CBR", "VBR 1", "VBR 2", "VBR 3", "VBR 4", "VBR 5"}));
        QCOMPARE(Aac::Bitrates().titles(),
                 QStringList({"24 Kbps", "32 Kbps", "48 Kbps", "56 Kbps", "64 Kbps", "128 Kbps", "256 Kbps"}));
        // Every AAC bitrate can also be an MP3 constant bitrate.
        for (int i = 0; i < Aac::Bitrates().size(); ++i)
            QVERIFY(mp3.indexOfValue(Aac::Bitrates().value(i)) >= 0);
    }

    void lameLoad_data()
    {
        QTest::addColumn<TStation>("station");
        // Each entry indexes the BitrateModes, Qualities and Bitrates lists in turn, with -1 for
        // no selection.
        QTest::addColumn<QList<int>>("positions"); // mode, quality, minimum, maximum

        QTest::newRow("fresh logger: CBR, Normal, 24") << freshStation() << QList<int>{0, 0, 2, 2};
        TStation cbr = freshStation();
        cbr.Bitrate = 128;
        cbr.LameMP3_Min_Bitrate = 64;
        // In CBR the first list shows Bitrate 128 at position 11, not LameMP3_Min_Bitrate 64. The
        // maximum list still shows the stored 24 at position 2.
        QTest::newRow("CBR shows the constant bitrate first") << cbr << QList<int>{0, 0, 11, 2};
        TStation vbr = cbr;
        vbr.LameMP3_BitrateMode = 1;
        vbr.LameMP3_Quality = 2;
        vbr.LameMP3_Max_Bitrate = 312;
        // In VBR the first list shows the minimum, 64 at position 7. The maximum 312 is the last
        // position, 16, and quality 2 shows at position 2.
        QTest::newRow("VBR shows the minimum first") << vbr << QList<int>{1, 2, 7, 16};
        TStation odd = freshStation();
        odd.Bitrate = 20;
        odd.LameMP3_Quality = 9;
        odd.LameMP3_BitrateMode = 3;
        // Mode 3 and quality 9 fall outside their lists and give -1. With no known mode, the first
        // list shows the minimum 24 at position 2 rather than Bitrate 20.
        QTest::newRow("values no list holds select nothing") << odd << QList<int>{-1, -1, 2, 2};
        odd.LameMP3_BitrateMode = 0;
        // Back in CBR the first list shows Bitrate 20, which no position holds, so it gives -1.
        QTest::newRow("CBR bitrate 20 selects nothing") << odd << QList<int>{0, -1, -1, 2};
    }

    void lameLoad()
    {
        QFETCH(TStation, station);
        QFETCH(QList<int>, positions);
        const Lame::Selection shown = Lame::Load(station);
        QCOMPARE((QList<int>{shown.Mode, shown.Quality, shown.MinBitrate, shown.MaxBitrate}), positions);
    }

    void lameRange_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<int>("storedMode");
        QTest::addColumn<bool>("valid");

        // Positions 7 and 3 are 64 and 32 Kbps. A selected mode overrides storedMode, which is why
        // the CBR row below passes with stored VBR.
        QTest::newRow("VBR 64 to 32 refused") << QList<int>{1, 0, 7, 3} << 0 << false;
        QTest::newRow("VBR equal ends") << QList<int>{1, 0, 7, 7} << 0 << true;
        QTest::newRow("VBR widening") << QList<int>{1, 0, 3, 16} << 0 << true;
        QTest::newRow("CBR ignores the maximum") << QList<int>{0, 0, 7, 3} << 1 << true;
        // Stored 24..24: the minimum kept at 24 is above a maximum of 16.
        QTest::newRow("VBR, no minimum selected, kept 24 above 16") << QList<int>{1, 0, -1, 1} << 0 << false;
        // Only when no mode is selected does the stored mode decide. Stored 2 is checked like VBR
        // and refuses 64..32, while stored 0 passes.
        QTest::newRow("no mode selected, stored VBR checks the range") << QList<int>{-1, 0, 7, 3} << 2 << false;
        QTest::newRow("no mode selected, stored CBR") << QList<int>{-1, 0, 7, 3} << 0 << true;
    }

    void lameRange()
    {
        QFETCH(QList<int>, positions);
        QFETCH(int, storedMode);
        QFETCH(bool, valid);
        TStation s = freshStation();
        s.LameMP3_BitrateMode = std::int16_t(storedMode);
        // The record supplies the values for positions left at -1, such as the kept minimum in the
        // fifth row.
        QCOMPARE(Lame::RangeValid({positions[0], positions[1], positions[2], positions[3]}, s), valid);
    }

    void lameStore_data()
    {
        QTest::addColumn<QList<int>>("positions");
        // mode, quality, minimum, maximum, bitrate after the store
        QTest::addColumn<QList<int>>("stored");

        // The record holds VBR, quality 5, 40..96 and a constant bitrate of 48.
        QTest::newRow("CBR 128: the first list is also the bitrate")
            << QList<int>{0, 2, 11, 9} << QList<int>{0, 2, 128, 96, 128};
        // Quality position 1 ("Very High") stores 0, the minimum becomes 32 and the maximum 312,
        // and in VBR Bitrate stays 48.
        QTest::newRow("VBR leaves the bitrate") << QList<int>{1, 1, 3, 16} << QList<int>{1, 0, 32, 312, 48};
        QTest::newRow("nothing selected keeps every value") << QList<int>{-1, -1, -1, -1}
                                                            << QList<int>{1, 5, 40, 96, 48};
        // Quality position 3 stores 7 and maximum position 2 stores 24, while the unselected first
        // list keeps both the minimum 40 and Bitrate 48.
        QTest::newRow("CBR without a bitrate selected keeps it") << QList<int>{0, 3, -1, 2}
                                                                 << QList<int>{0, 7, 40, 24, 48};
    }

    void lameStore()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, stored);
        TStation s = freshStation();
        s.LameMP3_BitrateMode = 1;
        s.LameMP3_Min_Bitrate = 40;
        s.LameMP3_Max_Bitrate = 96;
        s.Bitrate = 48;
        Lame::Store({positions[0], positions[1], positions[2], positions[3]}, s);
        QCOMPARE((QList<int>{s.LameMP3_BitrateMode, s.LameMP3_Quality, s.LameMP3_Min_Bitrate, s.LameMP3_Max_Bitrate,
                             s.Bitrate}),
                 stored);
    }

    void aacLoad_data()
    {
        QTest::addColumn<TStation>("station");
        QTest::addColumn<QList<int>>("positions"); // profile, mode, bitrate

        // Stored profile 2 shows at position 0, mode 1 at position 1, and bitrate 24 at position
        // 0.
        QTest::newRow("fresh logger: LC, VBR 1, 24") << freshStation() << QList<int>{0, 1, 0};
        TStation mp3 = freshStation();
        mp3.Bitrate = 96;
        // Profile and mode still load when the shared Bitrate holds an MP3-only value.
        QTest::newRow("MP3 bitrate 96 is not an AAC bitrate") << mp3 << QList<int>{0, 1, -1};
        TStation other = freshStation();
        other.FDKAAC_Profile = 156;
        other.FDKAAC_BitrateMode = 6;
        other.Bitrate = 256;
        // Mode 6 is past the six modes, so it gives -1. Profile 156 and bitrate 256 are each the
        // last position.
        QTest::newRow("last profile, unknown mode, top bitrate") << other << QList<int>{7, -1, 6};
    }

    void aacLoad()
    {
        QFETCH(TStation, station);
        QFETCH(QList<int>, positions);
        const Aac::Selection shown = Aac::Load(station);
        QCOMPARE((QList<int>{shown.Profile, shown.BitrateMode, shown.Bitrate}), positions);
    }

    void aacStore_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("stored"); // profile, mode, bitrate

        // Profile and bitrate store list values (position 2 gives 29, position 4 gives 64), while
        // the mode stores its position itself.
        QTest::newRow("HE-AAC v2, CBR, 64") << QList<int>{2, 0, 4} << QList<int>{29, 0, 64};
        QTest::newRow("MPEG-2 LC, VBR 5, 256") << QList<int>{5, 5, 6} << QList<int>{129, 5, 256};
        // Every -1 position leaves the record's 5, 3 and 96 as they were.
        QTest::newRow("nothing selected keeps every value") << QList<int>{-1, -1, -1} << QList<int>{5, 3, 96};
    }

    void aacStore()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, stored);
        TStation s = freshStation();
        s.FDKAAC_Profile = 5;
        s.FDKAAC_BitrateMode = 3;
        s.Bitrate = 96;
        Aac::Store({positions[0], positions[1], positions[2]}, s);
        QCOMPARE((QList<int>{s.FDKAAC_Profile, s.FDKAAC_BitrateMode, s.Bitrate}), stored);
    }

    void aacProfileAndModeDoNotReachTheCommandLine()
    {
        TStation s = freshStation();
        s.Encoder = 1;
        s.RecordChannels = 2;
        // Built from the fresh record: profile 2, mode 1, bitrate 24.
        const QString before = RecordingTarget::encoderCommand(s, QStringLiteral("/r/1.m4a"));
        // Bitrate position 0 is 24 again, so only profile and mode change here, and the command
        // must not.
        Aac::Store({2, 4, 0}, s);
        QCOMPARE(s.FDKAAC_Profile, 29);
        QCOMPARE(RecordingTarget::encoderCommand(s, QStringLiteral("/r/1.m4a")), before);
        // Position 2 is 48 Kbps, which does show up as " -b 48 ".
        Aac::Store({2, 4, 2}, s);
        QVERIFY(RecordingTarget::encoderCommand(s, QStringLiteral("/r/1.m4a")).contains(QStringLiteral(" -b 48 ")));
    }
};

QTEST_GUILESS_MAIN(TestEncoderSettings)
#include "tst_encodersettings.moc"
