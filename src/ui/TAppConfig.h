#pragma once

#include "ui/ProgressWindow.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Application services: the program's folders and file names, message boxes,
// busy indication and the handler for exceptions no window caught.
class TAppConfig : public QObject
{
    Q_OBJECT
public:
    using ProgressFactory = std::function<std::unique_ptr<ProgressWindow>()>;

    struct Folders
    {
        QString BinDir;
        QString BaseDir;
        QString AssetsDir;
        QString ReportsDir;
        QString PluginsDir;
        QString LogsDir;
    };

    // `executablePath` is the running program's full file name. The settings
    // files live in `settingsFolder`, or where SettingsFolder puts them for
    // that program when it is empty.
    explicit TAppConfig(const QString &executablePath, const QString &settingsFolder = QString(),
                        QObject *owner = nullptr);
    ~TAppConfig() override;

    static Folders deriveFolders(const QString &executablePath);
    static QString userFolder();

    const QString &BaseDir() const { return m_folders.BaseDir; }
    const QString &BinDir() const { return m_folders.BinDir; }
    const QString &AssetsDir() const { return m_folders.AssetsDir; }
    const QString &ReportsDir() const { return m_folders.ReportsDir; }
    const QString &PluginsDir() const { return m_folders.PluginsDir; }
    const QString &LogsDir() const { return m_folders.LogsDir; }
    const QString &UserDir() const { return m_userDir; }
    // The folder of config.ini and schedules.ini, with a trailing slash.
    const QString &SettingsDir() const { return m_settingsDir; }
    const QString &ConfigFile() const { return m_configFile; }
    QString SchedulesFile() const;
    const QString &UserConfigFile() const { return m_userConfigFile; }
    void setUserConfigFile(const QString &file) { m_userConfigFile = file; }
    bool Busy() const { return m_busy; }

    // Creates the user folder when missing; true only when that failed.
    bool Start();
    void Close() {}

    void setProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }
    bool isProgressShown() const { return m_progress != nullptr; }
    void BeginBusy(QWidget *ownerForm, const QString &msg, int position);
    void BeginBusy(QWidget *ownerForm, const QString &msg, int maxPosition, ProgressWindow::CancelHandler cancel);
    void EndBusy();
    static void BeginCursorBusy();
    static void EndCursorBusy();

    // Modal message boxes; the results are QMessageBox::StandardButton values
    // mapped to the classic modal results (OK 1, Cancel 2, Yes 6, No 7).
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
    void Warning(const QString &instruction, const QString &msg) const;
    void Warning(const QString &msg) const;
    void Error(const QString &msg) const;
    void Information(const QString &msg) const;
    int Confirm(const QString &msg, bool useCancel) const;
    int ConfirmExt(const QString &instruction, const QString &msg, const QString &verification, bool checked) const;
    int Ask(const QString &msg) const;

    // Called for every exception that escaped an event handler.
    void handleException();

private:
    ProgressWindow *createProgress(QWidget *ownerForm);

    Folders m_folders;
    QString m_userDir;
    QString m_settingsDir;
    QString m_configFile;
    QString m_userConfigFile;
    ProgressFactory m_progressFactory;
    std::unique_ptr<ProgressWindow> m_progress;
    bool m_busy = false;
};
