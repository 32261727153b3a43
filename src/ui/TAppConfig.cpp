/*
 * Works out the program's folders from the executable path once, at construction. It also shows
 * modal message boxes and manages a single progress window. Every box goes through showBox, which
 * turns the clicked button into a ModalResult. At most one progress window exists: the factory
 * creates it on the first BeginBusy, later BeginBusy calls only update it, and EndBusy releases
 * it. The constructor registers handleException with Application, and the destructor removes it
 * again.
 */
#include "TAppConfig.h"

#include "app/SettingsFolder.h"
#include "ui/Application.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMessageBox>

namespace {

int modalResult(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return TAppConfig::mrOk;
    case QMessageBox::Cancel: return TAppConfig::mrCancel;
    case QMessageBox::Yes: return TAppConfig::mrYes;
    case QMessageBox::No: return TAppConfig::mrNo;
    // Close and any other unlisted button map to mrNone.
    default: return TAppConfig::mrNone;
    }
}

int showBox(QMessageBox::Icon icon, const QString &instruction, const QString &msg,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
            QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(icon, QApplication::applicationName(), msg, buttons, QApplication::activeWindow());
    // With an instruction, the instruction becomes the main text and msg the informative text.
    // Without one, msg stays the main text.
    if (!instruction.isEmpty()) {
        box.setText(instruction);
        box.setInformativeText(msg);
    }
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    // A box closed without a button, for example from its title bar, counts as the escape button.
    // Confirm closed that way returns mrCancel or mrNo.
    return modalResult(clicked == QMessageBox::NoButton ? escapeButton : clicked);
}

} // namespace

// Each of these initializers reads members built before it. That works only because the header
// declares the members in this same order.
TAppConfig::TAppConfig(const QString &executablePath, const QString &settingsFolder, QObject *owner)
    : QObject(owner)
    , m_folders(deriveFolders(executablePath))
    , m_userDir(userFolder())
    , m_settingsDir(settingsFolder.isEmpty() ? SettingsFolder::forProgram(m_folders.BinDir)
                                             : QDir(settingsFolder).absolutePath() + QLatin1Char('/'))
    , m_configFile(m_settingsDir + SettingsFolder::ConfigName)
    , m_userConfigFile(m_userDir + QStringLiteral("user.ini"))
{
    Application::setExceptionHandler([this] { handleException(); });
}

TAppConfig::~TAppConfig()
{
    // Late exceptions must not reach a freed object.
    Application::setExceptionHandler({});
}

TAppConfig::Folders TAppConfig::deriveFolders(const QString &executablePath)
{
    Folders f;
    // For example, "/opt/app/bin/prog" gives BinDir "/opt/app/bin/". The parent becomes
    // "/opt/app/bin", BaseDir becomes "/opt/app/", and AssetsDir becomes "/opt/app/Assets/".
    const int slash = executablePath.lastIndexOf(QLatin1Char('/'));
    f.BinDir = slash >= 0 ? executablePath.left(slash + 1) : QStringLiteral("./");

    QString parent = f.BinDir;
    parent.chop(1);
    const int up = parent.lastIndexOf(QLatin1Char('/'));
    // The root folder has no parent: it is its own base, so the asset folders stay absolute.
    f.BaseDir = up >= 0 ? parent.left(up + 1) : QStringLiteral("/");

    f.AssetsDir = f.BaseDir + QStringLiteral("Assets/");
    f.ReportsDir = f.BaseDir + QStringLiteral("Reports/");
    f.PluginsDir = f.BaseDir + QStringLiteral("Plugins/");
    f.LogsDir = f.BaseDir + QStringLiteral("Logs/");
    return f;
}

QString TAppConfig::userFolder()
{
    return SettingsFolder::userFolder();
}

QString TAppConfig::SchedulesFile() const
{
    return m_settingsDir + SettingsFolder::SchedulesName;
}

bool TAppConfig::Start()
{
    QDir dir(m_userDir);
    if (dir.exists())
        return false;
    // QDir::mkdir creates only the last folder level, so a missing parent makes Start return true.
    return !QDir().mkdir(m_userDir);
}

ProgressWindow *TAppConfig::createProgress(QWidget *ownerForm)
{
    // Without a factory, neither BeginBusy shows anything.
    if (!m_progressFactory)
        return nullptr;
    m_progress = m_progressFactory();
    m_progress->setOwnerForm(ownerForm);
    return m_progress.get();
}

void TAppConfig::BeginBusy(QWidget *ownerForm, const QString &msg, int position)
{
    // While a window is shown, only its message and position change, and ownerForm is ignored.
    if (m_progress) {
        m_progress->setMsg(msg);
        m_progress->setPosition(position);
        return;
    }
    if (ProgressWindow *p = createProgress(ownerForm)) {
        p->setPosition(position);
        // This variant shows the position on a scale of 0 to 100.
        p->execute(100, msg, false, true, false);
    }
}

void TAppConfig::BeginBusy(QWidget *ownerForm, const QString &msg, int maxPosition, ProgressWindow::CancelHandler cancel)
{
    // While a window is already shown, the new cancel handler and maximum are dropped.
    if (m_progress) {
        m_progress->setMsg(msg);
        return;
    }
    if (ProgressWindow *p = createProgress(ownerForm)) {
        p->setOnCancel(std::move(cancel));
        p->execute(maxPosition, msg, true, true, true);
    }
}

void TAppConfig::EndBusy()
{
    if (!m_progress)
        return;
    // Take it first: closing may run a nested event loop that ends up here again.
    std::unique_ptr<ProgressWindow> progress = std::move(m_progress);
    progress->closeWindow();
}

void TAppConfig::BeginCursorBusy()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TAppConfig::EndCursorBusy()
{
    // Every stacked override cursor is restored, so one call undoes any number of BeginCursorBusy
    // calls.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TAppConfig::Warning(const QString &instruction, const QString &msg) const
{
    showBox(QMessageBox::Warning, instruction, msg, QMessageBox::Close, QMessageBox::Close, QMessageBox::Close);
}

void TAppConfig::Warning(const QString &msg) const
{
    Warning(QString(), msg);
}

void TAppConfig::Error(const QString &msg) const
{
    showBox(QMessageBox::Critical, QString(), msg, QMessageBox::Close, QMessageBox::Close, QMessageBox::Close);
}

void TAppConfig::Information(const QString &msg) const
{
    showBox(QMessageBox::Information, QString(), msg, QMessageBox::Close, QMessageBox::Close, QMessageBox::Close);
}

int TAppConfig::Confirm(const QString &msg, bool useCancel) const
{
    if (useCancel)
        return showBox(QMessageBox::Question, QString(), msg, QMessageBox::Ok | QMessageBox::Cancel,
                       QMessageBox::Cancel, QMessageBox::Cancel);
    return showBox(QMessageBox::Question, QString(), msg, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No, QMessageBox::No);
}

// The verification text and checked flag are not used.
int TAppConfig::ConfirmExt(const QString &instruction, const QString &msg, const QString &, bool) const
{
    return showBox(QMessageBox::Question, instruction, msg, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No, QMessageBox::No);
}

int TAppConfig::Ask(const QString &msg) const
{
    // The application name is passed as the instruction, so it becomes the main text and msg the
    // informative text. Cancel is both the default and the escape button.
    return showBox(QMessageBox::Question, QApplication::applicationName(), msg,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                   QMessageBox::Cancel);
}

void TAppConfig::handleException()
{
    // An exception that escaped an event handler closes any progress window.
    EndBusy();
}
