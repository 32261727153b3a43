/*
 * Builds a recording tree of 401 days for logger 1 in a temporary folder, runs one retention pass
 * over it and checks, file by file, what the pass removed. Tree::build records in OwnFile which of
 * logger 1's files the ledgers allow deleting. The test turns that into the set expected to go,
 * and without() turns the manifest taken before the pass into the one expected after it. PassRun
 * connects a RetentionPass to a ledger index, an optional archive record and a log list, so each
 * test can read the lines the pass wrote. Two more tests cover a folder made unreadable and a file
 * removed between listing and ledger reading.
 */
#include "retention/ArchiveRecord.h"
#include "retention/LedgerFileIndex.h"
#include "retention/RetentionPass.h"
#include "retention/RetentionSettings.h"
#include "support/RecordingTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every age in the tree and every cut-off is counted back from this fixed day, which is also
// handed to the pass as its today.
const QDate Today(2026, 12, 13);

// The days of the tree: the oldest in month folders (the station once chose
// them), the newest 200 with ledgers.
constexpr int Days = 400;
constexpr int MonthFoldersFrom = 300; // days ago
constexpr int LedgerFrom = 200;       // days ago
constexpr int UnlistedDay = 150;      // a logger 1 file its ledger does not name
constexpr int LedgerMissingDay = 120; // a day of the ledger era without its ledger

// Enough about one of logger 1's recordings to predict the pass: a file goes only if it is older
// than the keep days and allowed.
struct OwnFile
{
    QString path; // relative to the tree's root
    int age = 0;  // days
    bool allowed = false; // the ledger allows deleting it
};

// Logger 1's record folder "rec1" holding logger 2's files too, foreign
// files, a lost+found, links, and an outside folder a link points into.
struct Tree
{
    QTemporaryDir dir;
    QList<OwnFile> own; // logger 1's own files

    QString root() const { return dir.path(); }
    QString rec1() const { return dir.path() + QStringLiteral("/rec1"); }

    // Without contents the file holds its own relative path, so every file differs. A failing
    // QVERIFY here only returns from add, so callers check QTest::currentTestFailed afterwards.
    void add(const QString &relative, const QByteArray &contents = QByteArray())
    {
        QVERIFY(RecordingTree::writeFile(root() + QLatin1Char('/') + relative,
                                         contents.isEmpty() ? relative.toUtf8() : contents));
    }

    void build()
    {
        add(QStringLiteral("outside/1_00-00-00.mp3"));
        add(QStringLiteral("rec1/notes.txt"), "jadwal siaran");
        add(QStringLiteral("rec1/lost+found/1_00-00-00.mp3"));
        // The link takes the name of a daily folder 388 days back, in the month-folder era, so no
        // real folder has that name. If followed, it would lead to outside/1_00-00-00.mp3, which
        // looks like an old logger 1 file; the expected manifest keeps both.
        const QString linkedDay = Today.addDays(-388).toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(QFile::link(root() + QStringLiteral("/outside"), rec1() + QLatin1Char('/') + linkedDay));

        for (int age = 0; age <= Days; ++age) {
            const QDate day = Today.addDays(-age);
            // Age 299 gives a daily folder and names like 1_00-00-00.mp3. Age 300 gives a month
            // folder, and the day of the month is put into the name, e.g. 1_05_00-00-00.mp3 on the
            // fifth.
            const bool daily = age < MonthFoldersFrom;
            const QString folder = day.toString(daily ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM"));
            const QString dd = daily ? QString() : day.toString(QStringLiteral("dd_"));
            QList<QPair<int, QString>> listed;
            const auto recording = [&](int logger, const QString &time, const QString &ext, bool list) {
                // arg(dd, time, ext) fills %2, %3 and %4 in one call.
                const QString name = QStringLiteral("%1_%2%3%4").arg(logger).arg(dd, time, ext);
                const QString relative = folder + QLatin1Char('/') + name;
                add(QStringLiteral("rec1/") + relative);
                if (list)
                    listed.append({logger, relative});
                // Allowed follows the ledger: on a day that has a ledger, only listed files; from
                // LedgerFrom back, every file; on LedgerMissingDay, none, since that day sits in
                // the ledger era but has no ledger.
                const bool ledgerDay = age < LedgerFrom && age != LedgerMissingDay;
                if (logger == 1)
                    own.append({QStringLiteral("rec1/") + relative, age, ledgerDay ? list : age >= LedgerFrom});
            };
            // Every seventh day uses .m4a, so both extensions meet the pass.
            const QString ext = age % 7 == 0 ? QStringLiteral(".m4a") : QStringLiteral(".mp3");
            recording(1, QStringLiteral("00-00-00"), ext, true);
            recording(1, QStringLiteral("12-00-00"), ext, true);
            // On days divisible by 5 logger 1 is alone, so a folder without a ledger can lose
            // everything and be removed.
            if (age % 5 != 0)
                recording(2, QStringLiteral("00-00-00"), ext, true);
            // A second noon file whose name still contains 12-00-00, so ArchivedAtNoon counts it
            // as archived.
            if (age == 100)
                recording(1, QStringLiteral("12-00-00-2"), ext, true);
            // The one logger 1 file its ledger does not list; since ledgerDay holds here, allowed
            // is false and the file stays.
            if (age == UnlistedDay)
                recording(1, QStringLiteral("13-00-00"), ext, false);
            // Files in logger 1's folder that are not its own recordings; none is in own, so each
            // must survive.
            if (age == 250) {
                add(QStringLiteral("rec1/%1/interview.mp3").arg(folder));
                add(QStringLiteral("rec1/%1/1_14-00-00.mp3.bak").arg(folder));
                add(QStringLiteral("rec1/%1/notes.txt").arg(folder));
            }
            // A link named like a logger 1 recording, pointing outside the folder; it is not in
            // own, so both link and target must survive.
            if (age == 260) {
                QVERIFY(QFile::link(root() + QStringLiteral("/outside/1_00-00-00.mp3"),
                                    rec1() + QStringLiteral("/%1/1_15-00-00.mp3").arg(folder)));
            }
            // The ledger lists both loggers' files of the day; day 120 gets none, which is what
            // makes its files not allowed.
            if (age < LedgerFrom && age != LedgerMissingDay)
                RecordingTree::writeLedger(rec1() + QLatin1Char('/') + folder, day, listed);
        }
    }
};

// What the manifest must become when `gone` files went: the files, and any
// date folder of rec1 that held something and holds nothing now.
QMap<QString, QString> without(QMap<QString, QString> manifest, const QSet<QString> &gone)
{
    for (const QString &path : gone)
        manifest.remove(path);
    // A date folder is a key under rec1 with exactly one slash and the value dir. Keys are sorted,
    // so lowerBound on "rec1/X/" returns X's first child if one exists. Example: for
    // "rec1/2026-01" the prefix "rec1/2026-01/" is found again only if a file under it is left.
    for (auto it = manifest.begin(); it != manifest.end();) {
        const QString &key = it.key();
        const bool dateFolder = key.startsWith(QLatin1String("rec1/")) && key.count(QLatin1Char('/')) == 1
                                && it.value() == QLatin1String("dir");
        const QString prefix = key + QLatin1Char('/');
        const auto child = manifest.lowerBound(prefix);
        const bool empty = child == manifest.end() || !child.key().startsWith(prefix);
        // erase returns the following entry, so the loop neither skips nor revisits a key.
        it = dateFolder && empty ? manifest.erase(it) : std::next(it);
    }
    return manifest;
}

// A file counts as archived when its path contains 12-00-00, which also matches the 12-00-00-2
// file; the test's noonOnly filter uses the same match.
class ArchivedAtNoon : public ArchiveRecord
{
public:
    bool archived(const QString &fullPath) const override { return fullPath.contains(QLatin1String("12-00-00")); }
};

// Drops the permission override a root test has, for this thread, so that a
// folder without permissions is unreadable as it is for the program's user.
class WithoutOverride
{
public:
    WithoutOverride()
    {
        // A non-root user has no override to drop; m_active stays false, so the destructor
        // restores nothing.
        if (::geteuid() != 0)
            return;
        // Pid 0 in the header addresses the calling thread.
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        // Both capabilities are numbered below 32, so they live in the first data word. Only the
        // effective set is cleared; the permitted set stays, which lets the destructor raise them
        // again.
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~WithoutOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

// Runs one pass over a single folder for logger 1 and keeps every line the pass logs, in order.
struct PassRun
{
    QStringList log;

    void run(const RetentionSettings &settings, const QString &folder, const LedgerIndex &ledger,
             const ArchiveRecord *archive = nullptr)
    {
        RetentionPass::Hooks hooks;
        hooks.ledger = &ledger;
        hooks.archive = archive;
        hooks.log = [this](const QString &line) { log.append(line); };
        RetentionPass(settings, hooks).run({{1, folder, 0}}, Today);
    }
};

} // namespace

class TestRetentionPass : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheLoggersOwnOldFilesGo_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("days");       // files older than this go; 0: none
        QTest::addColumn<bool>("noonOnly");  // only the archived noon files may go
        QTest::addColumn<QString>("startLine");

        // KeepDays=30 is under the default floor of 365, so it is raised, Load logs the raise, and
        // only files older than 365 days go.
        QTest::newRow("default floor") << QByteArray("[Retention]\nKeepDays=30\n") << 365 << false
                                       << "dinaikkan ke 365";
        QTest::newRow("floor lowered to 30") << QByteArray("[Retention]\nKeepDays=30\nMinimumDays=30\n") << 30
                                             << false << QString();
        // Without KeepDays the keep days are 0, so nothing goes and the pass logs nothing.
        QTest::newRow("keep everything") << QByteArray("[Retention]\nMinimumDays=30\n") << 0 << false << QString();
        // With an archive required, only files the archive record reports as archived may go.
        QTest::newRow("archive required")
            << QByteArray("[Retention]\nKeepDays=30\nMinimumDays=30\n[Archive]\nCommand=true\nRequired=1\n") << 30
            << true << QString();
    }

    void onlyTheLoggersOwnOldFilesGo()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, days);
        QFETCH(bool, noonOnly);
        QFETCH(QString, startLine);
        Tree tree;
        tree.build();
        // A QVERIFY failing inside build only left the helper; stop here rather than test a
        // partial tree.
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(RecordingTree::writeFile(tree.root() + QStringLiteral("/config.ini"), config));
        QStringList startLog;
        const RetentionSettings settings =
            RetentionSettings::Load(tree.root() + QStringLiteral("/config.ini"), &startLog);
        // Every log contains the empty string, so rows with an empty startLine are checked by the
        // next line: nothing may be logged.
        QCOMPARE(startLog.join(QLatin1Char('\n')).contains(startLine), true);
        QCOMPARE(startLog.isEmpty(), startLine.isEmpty());

        const QMap<QString, QString> before = RecordingTree::manifest(tree.root());
        QSet<QString> gone;
        QDate oldestKept;
        // The expected set mirrors the pass's rule. oldestKept is the oldest day still holding a
        // logger 1 file. With 30 days and no archive, that is the unlisted file of day 150; with
        // 365 days, it is day 365.
        for (const OwnFile &file : std::as_const(tree.own)) {
            if (days > 0 && file.age > days && file.allowed && (!noonOnly || file.path.contains(QLatin1String("12-00-00"))))
                gone.insert(file.path);
            else if (const QDate day = Today.addDays(-file.age); !oldestKept.isValid() || day < oldestKept)
                oldestKept = day;
        }
        // Makes sure the deleting rows delete real work: with 365 days, ages 366 to 400 give 35
        // days of 2 files, 70 in all.
        if (days > 0)
            QVERIFY(gone.size() > 50);

        PassRun pass;
        LedgerFileIndex ledger;
        ArchivedAtNoon archive;
        pass.run(settings, tree.rec1(), ledger, &archive);

        const QMap<QString, QString> after = RecordingTree::manifest(tree.root());
        const QMap<QString, QString> expected = without(before, gone);
        // Checking both directions plus the size catches a changed file, a file left behind and an
        // extra entry.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(QStringLiteral("changed: ") + it.key()));
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY2(expected.contains(it.key()), qPrintable(QStringLiteral("not deleted: ") + it.key()));
        QCOMPARE(after.size(), expected.size());

        // Keeping everything says nothing each hour.
        QCOMPARE(pass.log.size(), days > 0 ? 1 : 0);
        if (days == 0)
            return;
        // The single line starts with the number of files removed and ends with the oldest kept
        // day.
        QVERIFY2(pass.log[0].startsWith(QStringLiteral("Retensi logger 1: %1 file (").arg(gone.size())),
                 qPrintable(pass.log[0]));
        QVERIFY2(pass.log[0].endsWith(QStringLiteral("hari tertua yang disimpan ")
                                      + oldestKept.toString(QStringLiteral("yyyy-MM-dd"))),
                 qPrintable(pass.log[0]));
    }

    void anUnreadableFolderIsReportedAndSkipped()
    {
        QTemporaryDir dir;
        const QString rec = dir.path();
        for (const char *name : {"2024-01-01/1_00-00-00.mp3", "2024-01-02/1_00-00-00.mp3", "2024-01-03/1_00-00-00.mp3"})
            QVERIFY(RecordingTree::writeFile(rec + QLatin1Char('/') + QLatin1String(name), name));
        // Mode 0 makes the middle day folder unreadable to its owner.
        QVERIFY(::chmod(QFile::encodeName(rec + QStringLiteral("/2024-01-02")).constData(), 0) == 0);
        RetentionSettings settings;
        settings.KeepDays = 30;
        settings.MinimumDays = 30;
        PassRun pass;
        LedgerFileIndex ledger;
        {
            // The scope gives the capabilities back right after the pass, before anything else
            // runs.
            WithoutOverride unprivileged;
            pass.run(settings, rec, ledger);
        }
        ::chmod(QFile::encodeName(rec + QStringLiteral("/2024-01-02")).constData(), 0755);
        // One line names the skipped folder, then the summary counts the two readable files. Their
        // folders hold no ledger and end up empty, so they are removed as well.
        QCOMPARE(pass.log.size(), 2);
        QVERIFY2(pass.log[0].contains(rec + QStringLiteral("/2024-01-02 dilewati")), qPrintable(pass.log[0]));
        QVERIFY2(pass.log[1].startsWith(QStringLiteral("Retensi logger 1: 2 file")), qPrintable(pass.log[1]));
        QVERIFY(QFile::exists(rec + QStringLiteral("/2024-01-02/1_00-00-00.mp3")));
        QVERIFY(!QFile::exists(rec + QStringLiteral("/2024-01-01")));
        QVERIFY(!QFile::exists(rec + QStringLiteral("/2024-01-03")));
    }

    void aFileThatVanishesIsNoError()
    {
        // The ledger is read after the folder was listed: the moment to take
        // a file away, as an operator's clean-up would.
        class VanishingLedger : public LedgerFileIndex
        {
        public:
            QString victim;
            QSet<QString> filesOf(const QString &ledgerFile, int logger) const override
            {
                // The victim disappears after the folder was listed but before the pass acts on
                // the ledger's answer.
                QFile::remove(victim);
                return LedgerFileIndex::filesOf(ledgerFile, logger);
            }
        };
        QTemporaryDir dir;
        const QString rec = dir.path();
        const QDate day(2024, 1, 1);
        QVERIFY(RecordingTree::writeFile(rec + QStringLiteral("/2024-01-01/1_00-00-00.mp3"), "a"));
        QVERIFY(RecordingTree::writeFile(rec + QStringLiteral("/2024-01-01/1_01-00-00.mp3"), "b"));
        RecordingTree::writeLedger(rec + QStringLiteral("/2024-01-01"), day,
                                   {{1, QStringLiteral("2024-01-01/1_00-00-00.mp3")},
                                    {1, QStringLiteral("2024-01-01/1_01-00-00.mp3")}});
        VanishingLedger ledger;
        ledger.victim = rec + QStringLiteral("/2024-01-01/1_00-00-00.mp3");
        RetentionSettings settings;
        settings.KeepDays = 30;
        settings.MinimumDays = 30;
        PassRun pass;
        pass.run(settings, rec, ledger);
        QCOMPARE(pass.log.size(), 1);
        // Only the second file, holding one byte, is counted. The vanished one adds no error line.
        QVERIFY2(pass.log[0].startsWith(QStringLiteral("Retensi logger 1: 1 file (1 byte")), qPrintable(pass.log[0]));
        // A dash stands where the oldest kept date goes, since no logger 1 file is left.
        QVERIFY2(pass.log[0].endsWith(QStringLiteral("yang disimpan -")), qPrintable(pass.log[0]));
        // The ledger stays, and with it its date folder.
        QCOMPARE(QDir(rec + QStringLiteral("/2024-01-01")).entryList(QDir::Files),
                 QStringList{QStringLiteral("ledger-2024-01-01.jsonl")});
    }
};

QTEST_GUILESS_MAIN(TestRetentionPass)
#include "tst_retentionpass.moc"
