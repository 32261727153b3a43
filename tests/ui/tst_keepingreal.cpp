// Retention and the archive as the running program drives them, against a
// private PulseAudio and MariaDB and lame: the hourly cut starts a pass that
// removes only the logger's own files past the rule, and each closed file goes
// to the station's archive command.
#include "platform/Clock.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRig.h"
#include "ui/RecordKeeping.h"

#include <QtTest>

class TestKeepingReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }

    void hourlyCutRemovesOldOwnFilesAndClosedFilesAreArchived()
    {
        const QDate day(2026, 12, 13);
        OffsetClock clock(QDateTime(day, QTime(9, 59, 56)));
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 1);
        const QString folder = rig.recordFolder(1);
        const QString archive = rig.folder.root() + "archive";
        QVERIFY(QDir().mkpath(archive));
        write(folder + "/2026-10-01/1_10-00-00.mp3", "old enough to go");
        write(folder + "/2026-10-01/2_10-00-00.mp3", "another logger's");
        write(folder + "/2026-10-01/notes.txt", "not a recording");
        write(folder + "/2026-12-01/1_10-00-00.mp3", "young enough to stay");

        RetentionSettings keep;
        keep.KeepDays = 30;
        keep.MinimumDays = 30;
        keep.ArchiveCommand = QStringLiteral("/bin/cp {file} %1/").arg(archive);
        rig.program->keeping().setSettings(keep);
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).session().Filename.endsWith("1_10-00-00.mp3"), 15000);
        const QString first = filesOf(folder).filter("2026-12-13/1_09-59").value(0);
        QVERIFY(!first.isEmpty());

        // The pass after the cut: logger 1's own old file goes, nothing else.
        QTRY_VERIFY(!QFileInfo::exists(folder + "/2026-10-01/1_10-00-00.mp3"));
        QTRY_VERIFY(!rig.lines().filter("Retensi logger 1: 1 file").isEmpty());
        QVERIFY(rig.lines().filter("Retensi logger 1: 1 file").first().endsWith("hari tertua yang disimpan 2026-12-01"));
        QCOMPARE(contents(folder + "/2026-10-01/2_10-00-00.mp3"), QByteArray("another logger's"));
        QCOMPARE(contents(folder + "/2026-10-01/notes.txt"), QByteArray("not a recording"));
        QCOMPARE(contents(folder + "/2026-12-01/1_10-00-00.mp3"), QByteArray("young enough to stay"));

        // The file the cut closed went to the archive whole.
        const QString copy = archive + '/' + QFileInfo(first).fileName();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(copy).size() == QFileInfo(first).size() && QFileInfo(copy).size() > 0, 15000);
        QCOMPARE(contents(copy), contents(first));
        rig.engine().StartStopButton(1);
    }
};

QTEST_MAIN(TestKeepingReal)
#include "tst_keepingreal.moc"
