/*
 * Runs the program from the start to the end of its event loop. It picks the settings folder and
 * leaves at once when the single-instance check fails. Otherwise it sets the theme, the splash and
 * the application's identity, builds the Program through the factory, and shows its window.
 * Requests from later starts go to Program::activate, and close requests from the signal watcher
 * go to the window. The splash is closed only after the loop returns.
 */
#include "ProgramEntry.h"

#include "app/ProgramVersion.h"
#include "app/SettingsFolder.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/DarkTheme.h"
#include "ui/Splash.h"
#include "ui/TfrmAudioLogger.h"

#include <QIcon>

int ProgramEntry::run(Application &app, const QString &configDir, const ProgramFactory &makeProgram)
{
    const QString executable = QCoreApplication::applicationFilePath();
    // An empty configDir falls back to the folder SettingsFolder derives from the executable's
    // directory.
    const QString settingsFolder =
        configDir.isEmpty() ? SettingsFolder::forProgram(QCoreApplication::applicationDirPath()) : configDir;

    SingleInstance instance(settingsFolder);
    // A failed tryRun ends the start with exit code 0, before any theme, splash or Program exists.
    if (!instance.tryRun())
        return 0;

    DarkTheme::apply(app);
    Splash::ShowSplash(QStringLiteral("Inisialisasi aplikasi...silahkan tunggu!"));
    QApplication::setApplicationName(QStringLiteral("ORX Audio Logger"));
    QApplication::setApplicationVersion(ProgramVersion::number());
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("airvault"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("airvault")));

    // program is declared after instance, so it is destroyed first, and the activation connection
    // ends with it.
    const std::unique_ptr<Program> program = makeProgram(executable, settingsFolder);
    QObject::connect(&instance, &SingleInstance::activationRequested, program.get(), &Program::activate);
    TfrmAudioLogger &window = program->window();
    SignalWatcher signalWatcher;
    // The signal watcher closes the main window the same way the operator's close does.
    QObject::connect(&signalWatcher, &SignalWatcher::closeRequested, &window, &QWidget::close);

    window.show();
    const int code = app.exec();
    Splash::CloseSplash();
    return code;
}
