#pragma once

#include "app/TAppSettings.h"
#include "database/StationChoices.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class ElidedLabel;
class QComboBox;
class QLabel;
class QPushButton;
class RecordingLog;
class StationChoicesLoader;
class StationIdentityEntry;
class TAppConfig;

// The first-run dialog: the operator gives each of the four loggers a station
// identity and a sound card. "Simpan" checks the choices, stores the
// identities in the station database and the device names in config.ini.
class TdlgStationSelect : public QDialog
{
    Q_OBJECT
public:
    // One logger as the dialog holds it.
    struct LoggerChoice
    {
        // The identity entry has both a programme type and a region picked.
        bool IdentityEntered = false;
        // The identity last assigned; 0 until one is.
        std::uint32_t TypeId = 0;
        std::uint32_t RegionId = 0;
        // The station label's caption.
        QString StationName;
        // The chosen device's number and name; -1 for none.
        int DeviceIndex = -1;
        QString DeviceName;
    };
    using Choices = std::array<LoggerChoice, LoggerCount>;

    static const QString NoIdentityLine;
    static const QString SharedDeviceLine;
    static const QString StationCaption;

    // `deviceNames` are the capture devices in device order.
    TdlgStationSelect(StationChoicesLoader &choices, RecordingLog &recordingLog, TAppConfig &config,
                      TAppSettings &settings, const QStringList &deviceNames, QWidget *owner);
    ~TdlgStationSelect() override;

    // Names the identity on the logger's label and keeps it; false, with the
    // identity kept as it was, when the region or the programme type is not
    // in the lists the station database gave.
    bool AssignStation(int logger, std::uint32_t typeId, std::uint32_t regionId);

    Choices choices() const;

    // The text of the box that stops saving; empty when saving may go on.
    static QString SelectionProblems(const Choices &choices);
    // Every logger's record takes its identity and station name; each logger
    // with an identity gets its database row queued and its device name
    // written to `configFile`, and becomes active when it has a device.
    static void SaveChoices(const Choices &choices, TAppSettings &settings, RecordingLog &recordingLog,
                            const QString &configFile);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct LoggerControls
    {
        ElidedLabel *label = nullptr;
        QComboBox *device = nullptr;
        StationIdentityEntry *identity = nullptr;
    };

    void buildLogger(int logger, QWidget *group, const QStringList &deviceNames);
    void LoadLogo();
    bool CheckSelection();
    void btnSelectClick();
    bool ready() const { return FTag == 2; }
    LoggerControls &controls(int logger) { return FLoggers.at(std::size_t(logger - 1)); }
    const LoggerControls &controls(int logger) const { return FLoggers.at(std::size_t(logger - 1)); }

    StationChoicesLoader &FChoicesLoader;
    RecordingLog &FRecordingLog;
    StationChoices FChoices;
    TAppConfig &FAppConfig;
    TAppSettings &FSettings;
    std::array<std::uint32_t, LoggerCount> FTypeId{};
    std::array<std::uint32_t, LoggerCount> FRegionId{};
    int FTag = 0;

    QLabel *Image1;
    std::array<LoggerControls, LoggerCount> FLoggers;
    QPushButton *btnSelect;
};
