// Renders the program's windows and dialogs to PNG files in the folder given
// (default: the current one), with the program's theme and fonts, for a
// person to look at. Needs no display and no servers.
#include "app/TfrmSplash.h"
#include "support/DialogRig.h"
#include "ui/DarkTheme.h"
#include "ui/Program.h"
#include "ui/TdlgAppDB.h"
#include "ui/TdlgStationSelect.h"
#include "ui/TfrmAudioLogger.h"
#include "ui/TfrmProgress.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

void save(QWidget &w, const QString &folder, const char *name)
{
    w.show();
    QCoreApplication::processEvents();
    // Dialogs fill their controls from a posted start-up message.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    std::printf("%s %s\n", w.grab().save(file) ? "wrote" : "FAILED", qPrintable(file));
    w.hide();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DarkTheme::apply(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    TfrmSplash splash;
    splash.ShowText(QStringLiteral("Inisialisasi Audio Recording.."));
    save(splash, folder, "splash");

    DialogRig rig("[Connection]\nServer=db.studio\nPort=3306\nDatabase=airvault\nUserName=operator\n");
    Program program(rig.folder.executable());
    program.settings().station(1).Active = true;
    program.settings().station(1).RecordDeviceName = QStringLiteral("Monitor of Line In 1");
    program.window().ShowLoggerInfo(1);
    program.AddLogLine(QStringLiteral("Audio Recording [1] started OK."));
    save(program.window(), folder, "mainwindow");

    TdlgAppDB database(rig.db, rig.config, nullptr);
    save(database, folder, "database");

    const QStringList devices = {QStringLiteral("Monitor of Line In 1"), QStringLiteral("Line In (USB Audio)")};
    TdlgStationSelect stations(rig.db, rig.records, rig.config, rig.settings, devices, nullptr);
    save(stations, folder, "stationselect");

    TfrmProgress progress;
    progress.setMsg(QStringLiteral("Searching MySQL servers..."));
    save(progress, folder, "progress");
    return 0;
}
