/*
 * Tests how SettingsFolder and TAppConfig pick the folder for config.ini and schedules.ini. A
 * program folder that can be written keeps them. A path under /usr, or a folder that cannot be
 * written, switches to the user's configuration folder, which is created and seeded with the
 * installed files it lacks. A folder named to TAppConfig takes precedence, and problem() describes
 * a missing path, a path that is not a folder, or one that cannot be written. ReadOnlyFolder needs
 * root: it mounts a tmpfs, writes the given files and remounts it read-only.
 */
#include "app/SettingsFolder.h"
#include "support/TempProgramFolder.h"
#include "ui/TAppConfig.h"

#include <QFile>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Truncates any old contents. A failed open records a test failure and returns from this helper
// only, so the calling test goes on.
void writeFile(const QString &file, const QByteArray &contents)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder that not even root can write: a small file system mounted read-only,
// holding the files given.
class ReadOnlyFolder
{
public:
    // Files are written while the tmpfs is still writable; only afterwards is it remounted
    // read-only.
    ReadOnlyFolder(const QString &path, const QMap<QString, QByteArray> &files) : m_path(path)
    {
        QDir().mkpath(path);
        // Without root the mount fails, leaving the folder unmounted and not ready.
        if (::mount("tmpfs", qPrintable(path), "tmpfs", 0, "size=1m") != 0)
            return;
        m_mounted = true;
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(path + it.key(), it.value());
        // The folder is ready only if the read-only remount succeeded.
        m_readOnly = ::mount("tmpfs", qPrintable(path), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
    }
    ~ReadOnlyFolder()
    {
        // Unmounting discards the tmpfs and the files written into it.
        if (m_mounted)
            ::umount(qPrintable(m_path));
    }
    bool ready() const { return m_readOnly; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_readOnly = false;
};

// Skips the test when not running as root, and otherwise fails it if the folder could not be made
// read-only. The macro expands to several statements, so it is only used as a statement of its
// own.
#define REQUIRE_READ_ONLY(folder)                                                                                    \
    if (::geteuid() != 0)                                                                                            \
        QSKIP("mounting a read-only folder needs root");                                                             \
    QVERIFY(folder.ready())

} // namespace

// Where config.ini and schedules.ini live: beside a program the user may
// write, else in the user's configuration folder.
class TestSettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void userFolderFollowsXdg()
    {
        TempProgramFolder folder;
        // Under the environment TempProgramFolder sets, the user folder lies beneath its root; an
        // empty XDG_CONFIG_HOME falls back to ~/.config under the home folder.
        QCOMPARE(SettingsFolder::userFolder(), folder.root() + "config/airvault/");
        qputenv("XDG_CONFIG_HOME", "");
        QCOMPARE(SettingsFolder::userFolder(), QDir::homePath() + "/.config/airvault/");
    }

    void writableProgramFolderKeepsTheSettings()
    {
        TempProgramFolder folder;
        QVERIFY(SettingsFolder::keepsSettings(folder.binDir()));
        QCOMPARE(SettingsFolder::forProgram(folder.binDir()), folder.binDir());
        // Keeping the settings beside the program does not create the user folder.
        QVERIFY(!QFileInfo::exists(SettingsFolder::userFolder()));

        TAppConfig config(folder.executable());
        QCOMPARE(config.ConfigFile(), folder.configFile());
        QCOMPARE(config.SchedulesFile(), folder.binDir() + "schedules.ini");
    }

    // Even root, who may write there, leaves the package manager's folders alone.
    void programUnderUsrIsNeverWritten()
    {
        TempProgramFolder folder;
        QVERIFY(!SettingsFolder::keepsSettings(QStringLiteral("/usr/bin")));
        QCOMPARE(SettingsFolder::forProgram(QStringLiteral("/usr/bin")), folder.root() + "config/airvault/");
        // Choosing the user folder also creates it.
        QVERIFY(QFileInfo(folder.root() + "config/airvault").isDir());
    }

    // The installed defaults seed the user's folder once; the user's own files win.
    void unwritableProgramFolderSeedsTheUserFolder()
    {
        TempProgramFolder folder;
        const QString installed = folder.root() + "installed/bin/";
        ReadOnlyFolder program(installed, {{"config.ini", "[Web]\nAliasFile=/etc/x.conf\n"},
                                           {"schedules.ini", "[Logger-1]\nDay1-Hour1=1\n"}});
        REQUIRE_READ_ONLY(program);
        const QString user = folder.root() + "config/airvault/";
        QDir().mkpath(user);
        // The user already has their own schedules.ini before seeding.
        writeFile(user + "schedules.ini", "[Logger-2]\n");

        QVERIFY(!SettingsFolder::keepsSettings(installed));
        QCOMPARE(SettingsFolder::forProgram(installed), user);
        // config.ini is copied because the user folder lacked it, while the user's schedules.ini
        // stays untouched.
        QCOMPARE(readFile(user + "config.ini"), QByteArray("[Web]\nAliasFile=/etc/x.conf\n"));
        QCOMPARE(readFile(user + "schedules.ini"), QByteArray("[Logger-2]\n"));

        // After seeding, the user's edits win over the installed copy.
        writeFile(user + "config.ini", "[Web]\nAliasFile=/mine.conf\n");
        TAppConfig config(installed + "airvault");
        QCOMPARE(config.ConfigFile(), user + "config.ini");
        QCOMPARE(config.SchedulesFile(), user + "schedules.ini");
        QCOMPARE(readFile(config.ConfigFile()), QByteArray("[Web]\nAliasFile=/mine.conf\n"));
    }

    void namedFolderWins()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable(), folder.root() + "elsewhere");
        // The named folder is given a trailing slash, and both files are placed inside it.
        QCOMPARE(config.SettingsDir(), folder.root() + "elsewhere/");
        QCOMPARE(config.ConfigFile(), folder.root() + "elsewhere/config.ini");
        QCOMPARE(config.SchedulesFile(), folder.root() + "elsewhere/schedules.ini");
    }

    void problems()
    {
        TempProgramFolder folder;
        // An empty string means the folder has no problem.
        QCOMPARE(SettingsFolder::problem(folder.binDir()), QString());
        QCOMPARE(SettingsFolder::problem(folder.root() + "none"),
                 "Folder pengaturan " + folder.root() + "none tidak ada.");
        writeFile(folder.configFile(), "");
        QCOMPARE(SettingsFolder::problem(folder.configFile()), folder.configFile() + " bukan sebuah folder.");

        // An empty tmpfs that is writable by no one once remounted.
        ReadOnlyFolder locked(folder.root() + "locked", {});
        REQUIRE_READ_ONLY(locked);
        QCOMPARE(SettingsFolder::problem(folder.root() + "locked"),
                 "Folder pengaturan " + folder.root() + "locked tidak bisa ditulisi.");
    }
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "tst_settingsfolder.moc"
