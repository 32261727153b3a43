#include "ProgramEntry.h"

#include "app/Application.h"
#include "app/Splash.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "ui/DarkTheme.h"
#include "ui/TfrmAudioLogger.h"

int ProgramEntry::run(Application &app, const WindowFactory &makeWindow)
{
    const QString executable = QCoreApplication::applicationFilePath();

    SingleInstance instance(executable);
    if (!instance.tryRun())
        return 0;

    DarkTheme::apply(app);
    Splash::ShowSplash(QStringLiteral("Inisialisasi aplikasi...silahkan tunggu!"));
    QApplication::setApplicationName(QStringLiteral("ORX Audio Logger"));

    const std::unique_ptr<TfrmAudioLogger> window = makeWindow(executable);
    QObject::connect(&instance, &SingleInstance::activationRequested, window.get(),
                     &TfrmAudioLogger::activateFromOtherInstance);
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::closeRequested, window.get(), &QWidget::close);

    window->show();
    const int code = app.exec();
    Splash::CloseSplash();
    return code;
}
