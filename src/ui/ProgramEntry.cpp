/*
 * Runs the program for one executable path. If another instance already runs it, this returns 0 at
 * once. Otherwise it applies the theme, shows the splash, and builds the program from the factory.
 * It then routes activation requests and close signals to the program and its window, and runs the
 * event loop.
 */
#include "ProgramEntry.h"

#include "app/Application.h"
#include "app/Splash.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "ui/DarkTheme.h"
#include "ui/Program.h"
#include "ui/TfrmAudioLogger.h"

int ProgramEntry::run(Application &app, const ProgramFactory &makeProgram)
{
    const QString executable = QCoreApplication::applicationFilePath();

    SingleInstance instance(executable);
    if (!instance.tryRun())
        return 0;

    DarkTheme::apply(app);
    Splash::ShowSplash(QStringLiteral("Inisialisasi aplikasi...silahkan tunggu!"));
    QApplication::setApplicationName(QStringLiteral("ORX Audio Logger"));

    // The program owns the window and is the target of the activation connection, so it is held
    // until run returns, after exec has ended.
    const std::unique_ptr<Program> program = makeProgram(executable);
    QObject::connect(&instance, &SingleInstance::activationRequested, program.get(), &Program::activate);
    TfrmAudioLogger &window = program->window();
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::closeRequested, &window, &QWidget::close);

    window.show();
    const int code = app.exec();
    // The splash is deleted only after the event loop has returned.
    Splash::CloseSplash();
    return code;
}
