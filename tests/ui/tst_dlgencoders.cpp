/*
 * Drives the two encoder settings dialogs, TdlgLAMESettings and TdlgFDKAACSettings, as a user
 * would. Each test builds a station with freshStation, opens a dialog over it and waits until the
 * dialog reports ready. It then changes combo boxes found by object name and clicks Save or
 * Cancel. The dialog writes into the station the test owns, so after Save the test reads the
 * stored fields straight from it, and after Cancel or a refused Save it checks that they are
 * unchanged. The LAME dialog also takes the TAppConfig built over a temporary program folder, and
 * BoxAnswerer catches the message boxes a refused Save raises.
 */
#include "support/BoxAnswerer.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgFDKAACSettings.h"
#include "ui/TdlgLAMESettings.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Station values the tests treat as a newly set up logger: 24 kbps everywhere, AAC profile 2 with
// bitrate mode 1, LAME quality 5. LameMP3_BitrateMode keeps its default, which the first test
// shows opens as CBR and a refused Save shows is 0.
TStation freshStation()
{
    TStation s;
    s.Bitrate = 24;
    s.FDKAAC_Profile = 2;
    s.FDKAAC_BitrateMode = 1;
    s.LameMP3_Quality = 5;
    s.LameMP3_Min_Bitrate = 24;
    s.LameMP3_Max_Bitrate = 24;
    return s;
}

// Shows the dialog and spins the event loop until ready() turns true. It returns false if
// qWaitFor's default timeout runs out first, so the caller's QVERIFY fails instead of the test
// hanging.
bool shownAndLoaded(DeferredInitDialog &dialog)
{
    dialog.show();
    return QTest::qWaitFor([&dialog] { return dialog.ready(); });
}

QComboBox *list(QWidget &dialog, const char *name)
{
    return child<QComboBox>(dialog, QLatin1String(name));
}

// Finds the label whose buddy is the given field, which is the label that names it on screen.
// Returns nullptr when no label has that buddy.
QLabel *labelOf(QWidget &dialog, QWidget *buddy)
{
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->buddy() == buddy)
            return label;
    }
    return nullptr;
}

// Joins the current texts of the named combo boxes with '|' so that one QCOMPARE covers several
// lists; four lists showing A, B, C and D give "A|B|C|D".
QString shownTexts(QWidget &dialog, const QList<const char *> &names)
{
    QStringList texts;
    for (const char *name : names)
        texts << list(dialog, name)->currentText();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// m_folder is declared before m_config, so the folder already exists when the config is built from
// its executable path.
class TestDlgEncoders : public QObject
{
    Q_OBJECT

    TempProgramFolder m_folder;
    TAppConfig m_config{m_folder.executable()};

private slots:
    // A fresh station opens in CBR with Normal quality and 24 kbps in both lists. In CBR the
    // second list is disabled and the first is labelled plain Bitrate. The first list holds 17
    // bitrates ending at 312 kbps, and focus starts on Cancel.
    void lameFreshLoggerOpensCbrNormal24()
    {
        TStation s = freshStation();
        TdlgLAMESettings dialog(m_config, s, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setting Encoder LAME MP3"));
        // The dialog is not ready before its first show.
        QVERIFY(!dialog.ready());
        QVERIFY(shownAndLoaded(dialog));
        QCOMPARE(shownTexts(dialog, {"edBitrateMode", "edQuality", "edMin_Bitrate", "edMax_Bitrate"}),
                 QStringLiteral("CBR (Constant BitRate)|Normal|24 Kbps|24 Kbps"));
        QVERIFY(!list(dialog, "edMax_Bitrate")->isEnabled());
        QCOMPARE(labelOf(dialog, list(dialog, "edMin_Bitrate"))->text(), QStringLiteral("Bitrate :"));
        QCOMPARE(labelOf(dialog, list(dialog, "edMax_Bitrate"))->text(), QStringLiteral("Maksimum Bitrate :"));
        QCOMPARE(list(dialog, "edMin_Bitrate")->count(), 17);
        QCOMPARE(list(dialog, "edMin_Bitrate")->itemText(16), QStringLiteral("312 Kbps"));
        QCOMPARE(dialog.focusWidget(), child<QPushButton>(dialog, "btnCancel"));
    }

    // The station starts in VBR (mode 1) with 64 to 128 kbps. Switching to CBR disables the
    // maximum list, relabels the first list and keeps 64 selected. Save then stores 64 as both the
    // bitrate and the minimum, while the stored maximum stays 128.
    void lameModeSwitchesTheLists()
    {
        TStation s = freshStation();
        s.LameMP3_BitrateMode = 1;
        s.LameMP3_Min_Bitrate = 64;
        s.LameMP3_Max_Bitrate = 128;
        s.Bitrate = 32;
        TdlgLAMESettings dialog(m_config, s, nullptr);
        QVERIFY(shownAndLoaded(dialog));
        QComboBox *min = list(dialog, "edMin_Bitrate");
        QComboBox *max = list(dialog, "edMax_Bitrate");
        QCOMPARE(min->currentText(), QStringLiteral("64 Kbps"));
        QVERIFY(max->isEnabled());
        QCOMPARE(labelOf(dialog, min)->text(), QStringLiteral("Minimum Bitrate :"));

        // To CBR: the first list keeps the minimum and Save makes it the bitrate.
        list(dialog, "edBitrateMode")->setCurrentIndex(0);
        QVERIFY(!max->isEnabled());
        QCOMPARE(labelOf(dialog, min)->text(), QStringLiteral("Bitrate :"));
        QCOMPARE(min->currentText(), QStringLiteral("64 Kbps"));
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.LameMP3_BitrateMode, 0);
        QCOMPARE(s.Bitrate, 64);
        QCOMPARE(s.LameMP3_Min_Bitrate, 64);
        QCOMPARE(s.LameMP3_Max_Bitrate, 128);
    }

    // Picking "Very High" stores quality 0, while a fresh station's 5 shows as Normal.
    void lameCbrStoresTheBitrateFromTheFirstList()
    {
        TStation s = freshStation();
        TdlgLAMESettings dialog(m_config, s, nullptr);
        QVERIFY(shownAndLoaded(dialog));
        list(dialog, "edMin_Bitrate")->setCurrentIndex(list(dialog, "edMin_Bitrate")->findText("128 Kbps"));
        list(dialog, "edQuality")->setCurrentIndex(list(dialog, "edQuality")->findText("Very High"));
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.LameMP3_BitrateMode, 0);
        QCOMPARE(s.LameMP3_Quality, 0);
        QCOMPARE(s.Bitrate, 128);
        QCOMPARE(s.LameMP3_Min_Bitrate, 128);
        QCOMPARE(s.LameMP3_Max_Bitrate, 24); // the disabled list keeps its own value
    }

    // In VBR a maximum below the minimum (32 under 64) is refused with one message box, focus
    // moves to the maximum list and the station is untouched. Raising the maximum to 64, equal to
    // the minimum, lets the same dialog save.
    void lameVbrRangeIsChecked()
    {
        TStation s = freshStation();
        TdlgLAMESettings dialog(m_config, s, nullptr);
        QVERIFY(shownAndLoaded(dialog));
        QComboBox *max = list(dialog, "edMax_Bitrate");
        list(dialog, "edBitrateMode")->setCurrentIndex(1);
        list(dialog, "edMin_Bitrate")->setCurrentIndex(list(dialog, "edMin_Bitrate")->findText("64 Kbps"));
        max->setCurrentIndex(max->findText("32 Kbps"));

        // Records the texts of the boxes raised by Save, so the refusal is checked without a user
        // closing it.
        BoxAnswerer boxes;
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Maksimum Bitrate tidak valid!")});
        QCOMPARE(dialog.focusWidget(), max);
        QVERIFY(dialog.isVisible());
        QCOMPARE(s.LameMP3_BitrateMode, 0);
        QCOMPARE(s.LameMP3_Min_Bitrate, 24);

        max->setCurrentIndex(max->findText("64 Kbps"));
        child<QPushButton>(dialog, "btnSave")->click();
        // Still one text, so the second Save raised no box.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.LameMP3_BitrateMode, 1);
        QCOMPARE(s.LameMP3_Min_Bitrate, 64);
        QCOMPARE(s.LameMP3_Max_Bitrate, 64);
        QCOMPARE(s.Bitrate, 24); // VBR leaves the constant bitrate
    }

    // A bitrate of 20 is not in the list, so nothing is selected (index -1). Save then keeps 20
    // and leaves the minimum at 24 instead of storing an empty choice.
    void lameValueOutsideTheListIsKept()
    {
        TStation s = freshStation();
        s.Bitrate = 20;
        TdlgLAMESettings dialog(m_config, s, nullptr);
        QVERIFY(shownAndLoaded(dialog));
        QCOMPARE(list(dialog, "edMin_Bitrate")->currentIndex(), -1);
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.Bitrate, 20);
        QCOMPARE(s.LameMP3_Min_Bitrate, 24);
    }

    // Both dialogs in turn get a changed list followed by Cancel, and the station they share is
    // left as it was.
    void cancelStoresNothing()
    {
        TStation s = freshStation();
        TdlgLAMESettings lame(m_config, s, nullptr);
        QVERIFY(shownAndLoaded(lame));
        list(lame, "edMin_Bitrate")->setCurrentIndex(10);
        child<QPushButton>(lame, "btnCancel")->click();
        // The AAC dialog is built without a TAppConfig.
        TdlgFDKAACSettings aac(s, nullptr);
        QVERIFY(shownAndLoaded(aac));
        list(aac, "edBitrate")->setCurrentIndex(5);
        child<QPushButton>(aac, "btnCancel")->click();
        QCOMPARE(lame.result(), int(QDialog::Rejected));
        QCOMPARE(aac.result(), int(QDialog::Rejected));
        QCOMPARE(s.Bitrate, 24);
        QCOMPARE(s.LameMP3_Min_Bitrate, 24);
    }

    // In the AAC dialog a fresh station shows profile 2 as LC, bitrate mode 1 as VBR 1 and 24
    // kbps, with focus on Cancel.
    void aacFreshLoggerOpensLcVbr1At24()
    {
        TStation s = freshStation();
        TdlgFDKAACSettings dialog(s, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setting Encoder AAC Fraunhoffer"));
        QVERIFY(shownAndLoaded(dialog));
        QCOMPARE(shownTexts(dialog, {"edProfile", "edBitrateMode", "edBitrate"}),
                 QStringLiteral("MPEG-4 AAC LC|VBR 1|24 Kbps"));
        QCOMPARE(labelOf(dialog, list(dialog, "edBitrateMode"))->text(), QStringLiteral("Mode Bitrate :"));
        QCOMPARE(dialog.focusWidget(), child<QPushButton>(dialog, "btnCancel"));
    }

    // 96 kbps is not in the AAC bitrate list, so nothing is selected, yet Save keeps 96. Choosing
    // HE-AAC v2 stores profile 29, and the first bitrate mode stores 0.
    void aacShowsNoBitrateForMp3s96AndKeepsIt()
    {
        TStation s = freshStation();
        s.Bitrate = 96;
        TdlgFDKAACSettings dialog(s, nullptr);
        QVERIFY(shownAndLoaded(dialog));
        QCOMPARE(list(dialog, "edBitrate")->currentIndex(), -1);
        list(dialog, "edProfile")->setCurrentIndex(list(dialog, "edProfile")->findText("MPEG-4 HE-AAC v2 (SBR+PS)"));
        list(dialog, "edBitrateMode")->setCurrentIndex(0);
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.FDKAAC_Profile, 29);
        QCOMPARE(s.FDKAAC_BitrateMode, 0);
        QCOMPARE(s.Bitrate, 96);
    }
};

QTEST_MAIN(TestDlgEncoders)
#include "tst_dlgencoders.moc"
