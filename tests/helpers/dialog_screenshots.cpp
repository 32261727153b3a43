// Renders the preferences, information and about dialogs to PNG files, in the
// program's look, for a person to look at:  dialog_screenshots <folder>
#include "app/TAppConfig.h"
#include "support/TempProgramFolder.h"
#include "ui/DarkTheme.h"
#include "ui/TdlgInfo.h"
#include "ui/TdlgMyAbout.h"
#include "ui/TdlgPreferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>

namespace {

bool save(QWidget &dialog, const QString &file)
{
    dialog.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return dialog.grab().save(file);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: dialog_screenshots <folder>");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    QDir().mkpath(out);
    DarkTheme::apply(app);
    for (const char *font : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(font)) < 0)
            qWarning("font %s not registered", font);
    }

    TempProgramFolder folder;
    folder.writeConfig("[AppSettings]\nFolderMode=1\nAutoStartWindows=1\n");
    QFile::copy(QStringLiteral(AIRVAULT_BIN_DIR "/Readme.txt"), folder.binDir() + TdlgInfo::ReadmeName);
    TAppConfig config(folder.executable());
    TAppSettings settings;
    settings.FolderMode = 1;

    bool ok = true;
    TdlgPreferences preferences(settings, SettingsStore(folder.configFile()),
                                AutostartEntry(folder.root() + QStringLiteral("autostart"), folder.executable()), config,
                                nullptr);
    ok = save(preferences, out + QStringLiteral("preferences.png")) && ok;

    TdlgInfo info(folder.binDir(), nullptr);
    info.show();
    // The address arrives from the resolver; a machine without one shows none.
    if (!QTest::qWaitFor([&] { return !info.findChild<QLineEdit *>(QStringLiteral("edIPAddress"))->text().isEmpty(); },
                         5000))
        qWarning("no address to show");
    ok = save(info, out + QStringLiteral("info.png")) && ok;

    TdlgMyAbout about(&info);
    ok = save(about, out + QStringLiteral("about.png")) && ok;
    return ok ? 0 : 1;
}
