/*
 * Builds the whole logger and wires its parts together: configuration, database, station records,
 * recording log, audio backend, engine, schedules, web publishing, alerts, record keeping, metrics
 * and the main window. Later parts take references to earlier ones, so the construction order
 * matters. Log lines from every part meet in addLogLine and reach the window through m_log.
 * Start-up and shutdown are handed to Lifecycle with this Program, and the step methods serve
 * them; each open* method runs one modal dialog over the window.
 */
#include "program/Program.h"

#include "alerts/AlertCoordinator.h"
#include "app/Lifecycle.h"
#include "app/SettingsStore.h"
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "database/StationRecords.h"
#include "database/TAppDB.h"
#include "metrics/MetricsCollector.h"
#include "metrics/MetricsPublisher.h"
#include "platform/Clock.h"
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "retention/RecordKeeping.h"
#include "schedules/WeeklySchedules.h"
#include "ui/Splash.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgAppDB.h"
#include "ui/TdlgInfo.h"
#include "ui/TdlgPreferences.h"
#include "ui/TdlgSchedules.h"
#include "ui/TdlgSettings.h"
#include "ui/TdlgStationSelect.h"
#include "ui/TfrmAudioLogger.h"
#include "ui/TfrmProgress.h"
#include "web/WebPublisher.h"

#include <QDir>
#include <QFileInfo>

Program::Program(const QString &executablePath, std::unique_ptr<AudioBackend> backend, TaskQueue::Mode tasks,
                 const QString &settingsFolder)
    : m_executable(executablePath)
{
    // The configuration comes first, because every file and folder used below is taken from it.
    m_config = std::make_unique<TAppConfig>(executablePath, settingsFolder);
    m_config->setUserConfigFile(m_config->UserDir() + QStringLiteral("logger.ini"));
    // Each call of the factory makes a new progress window.
    m_config->setProgressFactory([] { return std::make_unique<TfrmProgress>(); });

    m_db = std::make_unique<TAppDB>();
    m_db->setConfigFile(m_config->ConfigFile());
    connect(m_db.get(), &TAppDB::logLine, this, &Program::addLogLine);
    // Station records, the engine, schedules, record keeping and metrics all work on the one
    // m_settings held here.
    m_stations = std::make_unique<StationRecords>(*m_db, m_settings);
    m_stationChoices = std::make_unique<StationChoicesLoader>(m_config->ConfigFile());
    m_recordingLog = std::make_unique<RecordingLog>(m_config->ConfigFile());
    connect(m_recordingLog.get(), &RecordingLog::logLine, this, &Program::addLogLine);
    // The same one box at a time as the main connection's errors.
    m_recordingLog->setErrorHandler([this](int code, const QString &message) { m_db->report(code, message); });
    // What an outage held in memory alone is written again from the ledgers.
    connect(m_recordingLog.get(), &RecordingLog::answeredAgain, this, &Program::reconcileRecordingLog);

    // When no backend is given, a PulseAudio one is made, and it looks for encoder programs in the
    // configuration's BinDir.
    m_backend = backend ? std::move(backend) : std::make_unique<PulseAudioBackend>(m_config->BinDir());
    // The task mode is passed on to the engine unchanged.
    m_engine = std::make_unique<LoggerEngine>(*m_backend, m_settings, *m_recordingLog, tasks);
    m_schedules = std::make_unique<WeeklySchedules>(m_config->SchedulesFile(), *m_engine,
                                                    m_settings);
    m_web = std::make_unique<WebPublisher>(m_config->ConfigFile());
    // An empty folder is set when no player files are found.
    m_web->setPlayerFolder(playerFolder(m_config->BinDir()));
    connect(m_web.get(), &WebPublisher::logLine, this, &Program::addLogLine);

    m_alerts = std::make_unique<AlertCoordinator>();
    connect(m_alerts.get(), &AlertCoordinator::logLine, this, &Program::addLogLine);
    connect(m_alerts.get(), &AlertCoordinator::panelChanged, this, &Program::refreshLoggerPanel);
    m_engine->setSilenceHistory(m_alerts.get());
    m_keeping = std::make_unique<RecordKeeping>(m_settings, *m_engine,
                                                QFileInfo(m_config->ConfigFile()).path() + QStringLiteral("/archive-queue.jsonl"));
    connect(m_keeping.get(), &RecordKeeping::logLine, this, &Program::addLogLine);
    connect(m_keeping.get(), &RecordKeeping::clockChanged, m_alerts.get(),
            [this](const ClockWatch::Status &status, bool byOperator) {
                // The announcement names the active loggers that have a record folder; when there
                // are none, the list stays empty.
                QList<int> loggers;
                for (int n = 1; n <= LoggerCount; ++n)
                    if (m_settings.station(n).Active && !m_settings.station(n).RecordFolder.isEmpty())
                        loggers.append(n);
                // An untrusted clock is announced from the time it went wrong, with its
                // description; a trusted one is announced from now, worded by whether the operator
                // confirmed it.
                if (!status.trusted)
                    m_alerts->announceClock(false, status.sinceMs, ClockWatch::describe(status), loggers);
                else
                    m_alerts->announceClock(true, Clock::current().msecsSinceEpoch(),
                                            byOperator ? QStringLiteral("dikonfirmasi operator")
                                                       : QStringLiteral("jam kembali benar"),
                                            loggers);
            });
    m_metrics = std::make_unique<MetricsCollector>(m_settings, *m_engine, *m_alerts, *m_recordingLog, *m_keeping);
    // The publisher gets its snapshots only through this callback, from the collector made just
    // above.
    m_metricsPublisher = std::make_unique<MetricsPublisher>([this] { return m_metrics->snapshot(); });
    connect(m_metricsPublisher.get(), &MetricsPublisher::logLine, this, &Program::addLogLine);
    // superviseAlerts runs once a second; the timer starts only in StartActiveCaptures and stops
    // in StopAllLoggers.
    m_alertTick.setInterval(1000);
    connect(&m_alertTick, &QTimer::timeout, this, &Program::superviseAlerts);

    // The window must exist before connectEngine and connectWindow, which connect to it.
    m_window = std::make_unique<TfrmAudioLogger>();
    connectEngine();
    connectWindow();
    // Database errors are shown by the window, so this handler can be set only once the window
    // exists.
    m_db->setErrorHandler([this](const QString &message) { m_window->showDatabaseError(message); });
    // Station records open these dialogs through callbacks, each one a modal dialog over the
    // window.
    m_stations->setDatabaseSettingsDialog([this] {
        TdlgAppDB dialog(*m_db, *m_config, m_window.get());
        dialog.exec();
    });
    m_stations->setStationSelectDialog([this] { showStationSelectDialog(); });

    QPoint position;
    // Loads m_settings and the stored window position; the window's current position is passed in
    // along with it.
    SettingsStore(m_config->ConfigFile()).LoadSettings(m_settings, m_window->pos(), &position);
    m_window->move(position);
}

QString Program::playerFolder(const QString &programFolder)
{
    // lib/airvault/web beside the program folder when installed,
    // share/airvault/web beside bin/ in the build tree.
    for (const char *relative : {"../web", "../share/airvault/web"}) {
        // Each candidate is taken relative to the program folder; cleanPath resolves the .. part,
        // so the first folder holding index.html is returned without it.
        const QString folder = QDir(programFolder).absoluteFilePath(QLatin1String(relative));
        if (QFileInfo(folder + QStringLiteral("/index.html")).isFile())
            return QDir::cleanPath(folder);
    }
    return QString();
}

Program::~Program()
{
    // The clock stops before the window, the engine and the backend go.
    m_engine->clock().stop();
    // Resetting here destroys the window ahead of every member, while everything it is connected
    // to still exists.
    m_window.reset();
}

void Program::connectEngine()
{
    LoggerEngine *engine = m_engine.get();
    connect(engine, &LoggerEngine::logLine, this, &Program::addLogLine);
    connect(engine, &LoggerEngine::panelChanged, this, &Program::refreshLoggerPanel);
    connect(engine, &LoggerEngine::startButtonEnabled, m_window.get(), &TfrmAudioLogger::SetStartButtonEnabled);
    connect(engine, &LoggerEngine::fileClosed, m_keeping.get(), &RecordKeeping::fileClosed);
    RecordingClock *clock = &engine->clock();
    // Qt calls slots in connection order, so each minute the schedules are applied before record
    // keeping's minute work.
    connect(clock, &RecordingClock::minuteChanged, this, [this] { m_schedules->ApplySchedules(); });
    connect(clock, &RecordingClock::minuteChanged, m_keeping.get(), &RecordKeeping::everyMinute);
    connect(clock, &RecordingClock::recordingsCut, m_keeping.get(), &RecordKeeping::afterCut);
    connect(engine, &LoggerEngine::levelsRead, m_alerts.get(), [this](int n, int left, int right) {
        // Left goes in the low 16 bits and right in the high ones: left 300 and right 200 give 300
        // + 200 × 65536 = 13107500.
        m_alerts->meter(n, std::uint32_t(left) | std::uint32_t(right) << 16);
    });
    connect(engine, &LoggerEngine::levelsRead, m_window.get(), &TfrmAudioLogger::SetLevels);
    connect(engine, &LoggerEngine::levelsRead, this,
            [this](int n, int left, int right) { m_metrics->meter(n, left, right); });
}

void Program::connectWindow()
{
    TfrmAudioLogger *w = m_window.get();
    // Start-up and shutdown are handed to Lifecycle with this whole Program.
    connect(w, &TfrmAudioLogger::startupRequested, this, [this] { Lifecycle::RunStartup(*this); });
    connect(w, &TfrmAudioLogger::shutdownRequested, this, [this] { Lifecycle::RunShutdown(*this); });
    connect(w, &TfrmAudioLogger::startStopClicked, this, [this](int n) { m_engine->StartStopButton(n); });
    connect(w, &TfrmAudioLogger::loggerSettingsClicked, this, &Program::openLoggerSettings);
    connect(w, &TfrmAudioLogger::schedulesClicked, this, &Program::openSchedules);
    connect(w, &TfrmAudioLogger::preferencesClicked, this, &Program::openPreferences);
    connect(w, &TfrmAudioLogger::infoClicked, this, &Program::openInfo);
    connect(w, &TfrmAudioLogger::clearLogClicked, this, &Program::clearLog);
    connect(w, &TfrmAudioLogger::databaseErrorClosed, m_db.get(), &TAppDB::errorBoxClosed);
    // Metering in the engine follows whether the window is exposed.
    connect(w, &TfrmAudioLogger::exposedChanged, this, [this](bool exposed) { m_engine->setMetering(exposed); });
    // Each meter tick reads the levels, and the resulting levelsRead feeds the alerts, the window
    // and the metrics.
    connect(w, &TfrmAudioLogger::meterTick, this, [this] { m_engine->readLevels(); });
    // Every new line sends the whole list of lines to the window again.
    connect(&m_log, &ActivityLog::lineAdded, w, [this] { m_window->setLogLines(m_log.lines()); });
    connect(&m_log, &ActivityLog::cleared, w, [this] { m_window->setLogLines({}); });
}

void Program::showStationSelectDialog()
{
    // Start-up may wait on the audio server: the loggers are not up yet.
    TdlgStationSelect dialog(*m_stationChoices, *m_recordingLog, *m_config, m_settings, m_engine->devices().list(),
                             m_window.get());
    dialog.exec();
}

void Program::openLoggerSettings(int n)
{
    // A copy taken before the dialog, so ApplySettingsChange can compare it with what the dialog
    // left.
    const TStation before = m_settings.station(n);
    // The dialog lists the devices as last seen, without waiting on the
    // server; the next one sees what this refresh finds.
    m_engine->RefreshDevices();
    WebPublisher &web = *m_web;
    TAppSettings &settings = m_settings;
    // The publish callback holds references to the publisher and the settings, both of which
    // outlive the modal dialog.
    TdlgSettings dialog(n, m_engine->logger(n).IsEncoderActive(), *m_stationChoices, *m_recordingLog, *m_config,
                        m_settings, m_engine->devices().names(), web.MissingAliasFileWarning(),
                        [&web, &settings] { web.Publish(settings); }, m_window.get());
    if (dialog.exec() == QDialog::Accepted) {
        // On acceptance, the station's identity and information are shown again.
        ShowStationIdentity(n);
        ShowLoggerInfo(n);
    }
    // Whatever the result: an encoder dialog may have changed the record.
    m_engine->ApplySettingsChange(n, before);
}

void Program::openSchedules()
{
    TAppConfig &config = *m_config;
    TdlgSchedules dialog(*m_schedules, m_settings, config.ConfigFile(),
                         [&config](const QString &message) { config.Error(message); }, m_window.get());
    dialog.exec();
    // The schedule caption is refreshed whatever the dialog's result.
    ShowScheduleState();
}

void Program::openPreferences()
{
    TdlgPreferences dialog(m_settings, settingsStore(), autostartEntry(),
                           FeatureSettings::fromConfigFile(m_config->ConfigFile()), *m_config, m_window.get());
    // These connections end with the dialog, which is destroyed when this method returns.
    connect(&dialog, &TdlgPreferences::alertSettingsSaved, m_alerts.get(), &AlertCoordinator::setSettings);
    connect(&dialog, &TdlgPreferences::retentionChanged, m_keeping.get(), &RecordKeeping::setSettings);
    // The dialog gets the clock status before it opens.
    dialog.setClockStatus(m_keeping->clockStatus());
    connect(&dialog, &TdlgPreferences::clockConfirmed, m_keeping.get(), &RecordKeeping::confirmClock);
    connect(&dialog, &TdlgPreferences::webSettingsSaved, this, [this] { m_web->Publish(m_settings); });
    dialog.exec();
}

void Program::openInfo()
{
    TdlgInfo dialog(m_config->BinDir(), m_window.get());
    dialog.exec();
}

void Program::clearLog()
{
    // With no lines, there is nothing to confirm.
    if (m_log.count() < 1)
        return;
    // The log is cleared only when the operator answers yes.
    if (m_config->Confirm(QStringLiteral("Hapus log sistem berikut ?"), false) == TAppConfig::mrYes)
        m_log.clear();
}

void Program::ShowStationIdentity(int logger)
{
    m_window->ShowStationIdentity(logger, m_settings.station(logger).StationName, logoFile(logger));
}

SettingsStore Program::settingsStore() const
{
    // Each call makes a new store over the configuration file.
    return SettingsStore(m_config->ConfigFile());
}

AutostartEntry Program::autostartEntry() const
{
    // The autostart entry points at the executable path given at construction.
    return AutostartEntry(AutostartEntry::defaultFolder(), m_executable);
}

QString Program::logoFile(int logger) const
{
    // The logo path is the assets folder joined with the file chosen by the station's type id.
    return m_config->AssetsDir() + StationRecords::LogoFile(m_settings.station(logger).TypeId);
}

void Program::activate()
{
    m_window->activateFromOtherInstance();
}

// Start-up and shutdown steps.

void Program::SetSplashText(const QString &text)
{
    Splash::SetSplashText(text);
}

void Program::SetSplashTextAndWait(const QString &text, int milliseconds)
{
    Splash::SetSplashTextAndWait(text, milliseconds);
}

void Program::HideSplash()
{
    Splash::HideSplash();
}

void Program::CloseSplash()
{
    Splash::CloseSplash();
}

void Program::StartAppConfig()
{
    m_config->Start();
}

void Program::LoadAudioSettings()
{
    // Each part reads its own settings from the same configuration file.
    m_engine->LoadAudioSettings(m_config->ConfigFile());
    m_alerts->loadSettings(m_config->ConfigFile());
    m_keeping->load(m_config->ConfigFile());
    m_web->AnnounceAtStart(m_settings);
    m_metricsPublisher->load(m_config->ConfigFile());
}

bool Program::SetUpStations()
{
    // The database configuration and the schedules load before the stations; both the identities
    // shown for active loggers and the result come from LoadStations.
    m_db->LoadConfig();
    m_schedules->LoadSchedules();
    const bool active = m_stations->LoadStations();
    for (int n = 1; n <= LoggerCount; ++n) {
        if (m_settings.station(n).Active)
            ShowStationIdentity(n);
    }
    return active;
}

void Program::RequestClose()
{
    m_window->close();
}

void Program::InitAllDevices()
{
    m_engine->InitAllDevices();
}

void Program::ShowLoggerInfo(int logger)
{
    m_window->ShowLoggerInfo(logger, m_settings.station(logger));
}

void Program::StartActiveCaptures()
{
    // What a crash left open is closed first; inactive loggers' files count too.
    const QDate today = Clock::current().now().date();
    for (int n = 1; n <= LoggerCount; ++n)
        m_engine->ledger().recover(n, m_settings.station(n).RecordFolder, m_settings.FolderMode, today);
    // Next the recording log is reconciled with the ledgers and record keeping resumes; only after
    // that do captures start, followed by alert supervision and metrics.
    reconcileRecordingLog();
    m_keeping->resume();
    m_engine->StartActiveCaptures();
    m_alertTick.start();
    m_metricsPublisher->start();
}

void Program::reconcileRecordingLog()
{
    const QDate today = Clock::current().now().date();
    // The same pass also runs whenever the recording log is answered again.
    for (int n = 1; n <= LoggerCount; ++n)
        m_engine->ledger().reconcile(n, m_settings.station(n).RecordFolder, m_settings.FolderMode, today);
}

void Program::ShowScheduleState()
{
    m_window->setScheduleCaption(WeeklySchedules::ScheduleStateCaption(m_settings.ScheduleEnabled));
}

void Program::SetStartupStage(int stage)
{
    m_window->setStartupStage(stage);
}

void Program::SaveWindowPosition()
{
    SettingsStore(m_config->ConfigFile()).SaveWindowPosition(m_window->pos());
}

void Program::StopAllLoggers()
{
    // The alert tick stops first, so no supervision pass runs while the loggers are being stopped.
    m_alertTick.stop();
    m_engine->StopAllLoggers();
    // The station's monitoring tells a clean exit from a crash by this.
    m_metricsPublisher->finish(std::chrono::seconds(2));
}

void Program::DisconnectDatabase()
{
    // The last durations go in first; a frozen server holds the exit only for
    // this bound and then for the worker's statement, which its read
    // time-out ends.
    m_recordingLog->waitIdle(std::chrono::seconds(10));
    m_recordingLog->stop();
    m_db->Disconnect();
}

void Program::CloseAppConfig()
{
    m_config->Close();
}

void Program::AllowClose()
{
    m_window->allowClose();
}

void Program::PostClose()
{
    // Queued, so the window closes once control is back in the event loop, unlike RequestClose,
    // which closes it at once.
    QMetaObject::invokeMethod(m_window.get(), &QWidget::close, Qt::QueuedConnection);
}

void Program::addLogLine(const QString &text)
{
    m_log.AddLogLine(text);
}

void Program::refreshLoggerPanel(int logger)
{
    const Logger &l = m_engine->logger(logger);
    // The alert flags come from the coordinator, and the state comes from the engine's logger.
    m_window->ShowLoggerAlerts(logger, m_alerts->isSilent(logger), m_alerts->isStopped(logger),
                               m_alerts->diskWarning(logger));
    m_window->ShowLoggerLoud(logger, m_alerts->isLoud(logger));
    m_window->ShowLoggerState(logger, l.state(), l.isRecordingWanted());
    // A failing recording shows its failure, and a silent one its silence,
    // not the blinking of one that records.
    m_window->setBlinking(logger, l.isHandStarted() && l.state() == LoggerState::Encoding
                                      && !m_alerts->isSilent(logger));
}

void Program::superviseAlerts()
{
    // One time is used for every logger in this pass.
    const QDateTime now = Clock::current().now();
    for (int n = 1; n <= LoggerCount; ++n) {
        const Logger &l = m_engine->logger(n);
        const TStation &s = m_settings.station(n);
        AlertCoordinator::LoggerView view;
        view.state = l.state();
        view.recordingWanted = l.isRecordingWanted();
        // The hour the schedules act on, so an hour they start a minute in
        // is not judged unrecorded before they start it.
        view.scheduledHourOn = m_settings.ScheduleEnabled && s.Active && m_schedules->IsScheduledAsActing(n, now);
        view.recordFolder = s.RecordFolder;
        // When no encoder is active, there is no current file for the alerts to check.
        view.currentFile = l.IsEncoderActive() ? l.session().Filename : QString();
        // Both readings are looked up by the session's encode handle.
        view.shortTermLoudness = m_engine->ledger().shortTermLoudness(l.session().EncodeHandle);
        view.peak = m_engine->ledger().takePeak(l.session().EncodeHandle);
        // Each logger is supervised once per tick, in order from 1 to LoggerCount.
        m_alerts->supervise(n, view);
    }
}
