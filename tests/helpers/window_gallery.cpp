// Renders the program's windows and dialogs that need no database to PNG
// files in the folder given (default: the current one), with the program's
// theme and fonts, for a person to look at. Needs no display and no servers;
// dialog_screenshots renders those that read the station database.
// QT_SCALE_FACTOR=1.25 renders them as a desktop set to 125 % shows them.
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/DialogRig.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "ui/DarkTheme.h"
#include "ui/TdlgAlarm.h"
#include "ui/TdlgAppDB.h"
#include "ui/TdlgInfo.h"
#include "ui/TdlgMyAbout.h"
#include "ui/FeatureSettings.h"
#include "ui/TdlgPreferences.h"
#include "ui/TdlgRetention.h"
#include "ui/TdlgSchedules.h"
#include "ui/TfrmAudioLogger.h"
#include "ui/TfrmProgress.h"
#include "ui/TfrmSplash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void write(QWidget &w, const QString &folder, const char *name)
{
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    std::printf("%s %s\n", w.grab().save(file) ? "wrote" : "FAILED", qPrintable(file));
}

void save(QWidget &w, const QString &folder, const char *name)
{
    w.show();
    QCoreApplication::processEvents();
    // Dialogs fill their controls from a posted start-up message.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    write(w, folder, name);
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
    program.ShowLoggerInfo(1);
    program.activityLog().AddLogLine(QStringLiteral("Audio Recording [1] started OK."));
    // Not shown: showing it would run the start-up sequence.
    write(program.window(), folder, "mainwindow");

    // Four loggers in four states: recording, encoder failing, source lost, capturing.
    auto *backend = new FakeAudioBackend;
    Program states(rig.folder.executable(), std::unique_ptr<AudioBackend>(backend), TaskQueue::Mode::Inline);
    for (int n = 1; n <= LoggerCount; ++n) {
        const QString card = QStringLiteral("Line In %1").arg(n);
        backend->devices.append({card, false, {}, false, false});
        setUpLogger(states.settings(), n, card, rig.folder.root() + QStringLiteral("rec%1").arg(n));
        states.settings().station(n).StationName = QStringLiteral("Stasiun %1").arg(n);
    }
    LoggerEngine &engine = states.engine();
    engine.InitAllDevices();
    engine.StartActiveCaptures();
    for (int n = 1; n <= 3; ++n)
        engine.StartStopButton(n);
    backend->encodeFailCode = AudioErrorFileOpen;
    backend->killEncoder(engine.logger(2).session().EncodeHandle);
    QCoreApplication::sendPostedEvents(&engine);
    backend->loseChannel(engine.logger(3).session().RecordHandle);
    for (int n = 1; n <= LoggerCount; ++n) {
        states.ShowLoggerInfo(n);
        engine.logger(n).Supervise();
        emit engine.panelChanged(n);
        states.window().SetLevels(n, n == 3 ? 0 : 9000 * n, n == 3 ? 0 : 8000 * n);
    }
    write(states.window(), folder, "mainwindow-states");
    // What the alerts add: logger 1 records silence, logger 2 records too
    // loud, logger 4 captures in a scheduled hour without recording, on a
    // disk with hours left.
    states.window().ShowLoggerAlerts(1, true, false, QString());
    states.window().ShowLoggerState(1, LoggerState::Encoding, true);
    states.window().ShowLoggerAlerts(2, false, false, QString());
    states.window().ShowLoggerLoud(2, true);
    states.window().ShowLoggerState(2, LoggerState::Encoding, true);
    states.window().ShowLoggerAlerts(4, false, true, QStringLiteral("DISK SISA 5 JAM"));
    states.window().ShowLoggerState(4, LoggerState::Capturing, false);
    write(states.window(), folder, "mainwindow-alerts");
    engine.clock().stop();

    TdlgSchedules schedules(program.schedules(), program.settings(), rig.config.ConfigFile(), [](const QString &) {},
                            nullptr);
    save(schedules, folder, "schedules");

    TdlgAppDB database(rig.db, rig.config, nullptr);
    save(database, folder, "database");

    TfrmProgress progress;
    progress.setMsg(QStringLiteral("Searching MySQL servers..."));
    save(progress, folder, "progress");

    rig.folder.writeConfig("[AppSettings]\nFolderMode=1\nAutoStartWindows=1\n");
    rig.settings.FolderMode = 1;
    TdlgPreferences preferences(rig.settings, SettingsStore(rig.folder.configFile()),
                                AutostartEntry(rig.folder.root() + QStringLiteral("autostart"), rig.folder.executable()),
                                FeatureSettings::fromConfigFile(rig.folder.configFile()), rig.config, nullptr);
    save(preferences, folder, "preferences");

    rig.folder.writeConfig("[Alerts]\nSilenceLevelDb=-45\nSilenceSeconds=90\nStoppedSeconds=30\n"
                           "Command=/usr/local/bin/airvault-alarm-mail\n");
    const FeatureSettings features = FeatureSettings::fromConfigFile(rig.folder.configFile());
    TdlgAlarm alarm(features.alerts, features.saveAlerts, rig.config, nullptr);
    save(alarm, folder, "alarm");

    rig.folder.writeConfig("[AppSettings]\nFolderMode=1\n[Retention]\nKeepDays=400\n[Archive]\n"
                           "Command=rclone copyto {file} arsip:stasiun/logger{logger}/{name}\nRequired=1\n");
    TdlgRetention retention(features.retention, features.saveRetention, rig.config, nullptr);
    save(retention, folder, "retention");

    QFile::copy(QStringLiteral(AIRVAULT_BIN_DIR "/Readme.txt"), rig.folder.binDir() + TdlgInfo::ReadmeName);
    TdlgInfo info(rig.folder.binDir(), nullptr);
    info.show();
    // The address arrives from the resolver; a machine without one shows none.
    if (!QTest::qWaitFor([&] { return !info.findChild<QLineEdit *>(QStringLiteral("edIPAddress"))->text().isEmpty(); },
                         5000))
        std::printf("no address to show\n");
    save(info, folder, "info");
    info.show();
    TdlgMyAbout about(&info);
    save(about, folder, "about");
    return 0;
}
