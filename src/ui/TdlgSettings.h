#pragma once

#include "app/TAppSettings.h"
#include "database/StationChoices.h"
#include "ui/DeferredInitDialog.h"
#include "ui/LoggerSetup.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class ElidedLabel;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class RecordingLog;
class StationChoicesLoader;
class StationIdentityEntry;
class TAppConfig;

// The set-up of one logger: its station identity, recording device, sample
// rate and channels, record folder and encoder. Save stores them in
// config.ini and the logger's record (both or neither), queues the identity
// for the station database, then publishes the record folders. The encoder
// dialogs it opens store into the record at once. Nothing here waits on the
// database: the lists arrive when the server answers.
class TdlgSettings : public DeferredInitDialog
{
    Q_OBJECT
public:
    static const QString RecordingCaption;
    static const QString RecordingActiveCaption;

    // `logger` 1 to 4; `isEncoding`: the logger is writing a file, so its
    // capture set-up cannot change. `deviceNames` are the capture devices in
    // device order. `aliasFileWarning` is shown at load, unless empty (the
    // web server's alias file is there); `publish` rewrites the alias file and
    // restarts the web server after a Save.
    TdlgSettings(int logger, bool isEncoding, StationChoicesLoader &choices, RecordingLog &recordingLog,
                 TAppConfig &config, TAppSettings &settings, const QStringList &deviceNames,
                 QString aliasFileWarning, std::function<void()> publish, QWidget *owner);
    ~TdlgSettings() override;

    // Names the identity on the station label and keeps it; false, keeping
    // the identity it had, when the region or the programme type is not listed.
    bool AssignStation(std::uint32_t typeId, std::uint32_t regionId);

    LoggerSetup shownSetup() const;

protected:
    void Load() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void edRecordFolderBrowse();
    void btnEncoderSettingsClick();
    void btnSaveClick();
    void choicesLoaded(const StationChoices &choices);

    const int FIndex;
    const bool FIsEncoding;
    StationChoicesLoader &FChoicesLoader;
    RecordingLog &FRecordingLog;
    StationChoices FChoices;
    TAppConfig &FAppConfig;
    TAppSettings &FSettings;
    const QStringList FDeviceNames;
    const QString FAliasFileWarning;
    const std::function<void()> FPublish;
    std::uint32_t FTypeId = 0;
    std::uint32_t FRegionId = 0;

    StationIdentityEntry *edIdentity;
    ElidedLabel *Label1;
    QGroupBox *grpRecording;
    QComboBox *edRecordDeviceID;
    QComboBox *edRecordFreq;
    QComboBox *edRecordChannel;
    QLineEdit *edRecordFolder;
    QToolButton *btnRecordFolder;
    QComboBox *edEncoder;
    QPushButton *btnEncoderSettings;
};
