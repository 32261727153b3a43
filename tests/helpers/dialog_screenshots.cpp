// Renders the dialogs that read the station database (logger settings, the
// two encoder dialogs, station selection), loaded from a private MariaDB, and
// the retention dialog with the clock in doubt, in the program's look, to PNG
// files in the folder given as argument. QT_SCALE_FACTOR=1.25 renders them as
// a desktop set to 125 % shows them.
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "support/PrivateMariaDb.h"
#include "support/TempProgramFolder.h"
#include "ui/FeatureSettings.h"
#include "ui/DarkTheme.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgFDKAACSettings.h"
#include "ui/TdlgLAMESettings.h"
#include "ui/TdlgRetention.h"
#include "ui/TdlgSettings.h"
#include "ui/TdlgStationSelect.h"
#include "ui/TdlgWeb.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTextStream>
#include <QtTest>

namespace {

// `loaded`: what else the dialog waits for before it shows what it will show.
bool grab(DeferredInitDialog &dialog, const QString &file, const std::function<bool()> &loaded = [] { return true; })
{
    dialog.show();
    if (!QTest::qWaitFor([&dialog, &loaded] { return dialog.ready() && loaded(); }))
        return false;
    QCoreApplication::processEvents();
    return dialog.grab().save(file);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: dialog_screenshots <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    DarkTheme::apply(app);

    PrivateMariaDb server;
    if (!server.start()) {
        err << server.errorString() << "\n";
        return 1;
    }
    TempProgramFolder folder;
    TAppConfig config(folder.executable());
    server.writeConnection(config.ConfigFile());
    TAppSettings settings;

    TStation &s = settings.station(2);
    s.TypeId = 2;
    s.RegionId = 3;
    s.StationName = QStringLiteral("Surabaya Pro 2");
    s.RecordDeviceName = QStringLiteral("Monitor of Line In 2");
    s.RecordFreq = 44100;
    s.RecordChannels = 2;
    s.RecordFolder = QStringLiteral("/opt/lampp/htdocs/logger2");
    s.Bitrate = 128;
    s.FDKAAC_Profile = 2;
    s.FDKAAC_BitrateMode = 1;
    s.LameMP3_BitrateMode = 1;
    s.LameMP3_Quality = 2;
    s.LameMP3_Min_Bitrate = 64;
    s.LameMP3_Max_Bitrate = 192;

    const QStringList devices = {QStringLiteral("Monitor of Line In 1"), QStringLiteral("Monitor of Line In 2"),
                                 QStringLiteral("USB Audio CODEC Analog Stereo")};
    StationChoicesLoader choices(config.ConfigFile());
    RecordingLog recordingLog(config.ConfigFile());
    TdlgSettings logger(2, true, choices, recordingLog, config, settings, devices, QString(), [] {}, nullptr);
    TdlgLAMESettings lame(config, s, nullptr);
    TdlgFDKAACSettings aac(s, nullptr);
    TdlgStationSelect stations(choices, recordingLog, config, settings, devices, nullptr);
    // The retention dialog at its fullest: an archive command that must
    // succeed first, and the clock in doubt.
    QFile configFile(config.ConfigFile());
    if (!configFile.open(QIODevice::Append)
        || configFile.write("[Archive]\nCommand=rclone copyto {file} arsip:stasiun/logger{logger}/{name}\n"
                            "Required=1\n")
            < 0)
        return 1;
    configFile.close();
    const FeatureSettings features = FeatureSettings::fromConfigFile(config.ConfigFile());
    TdlgRetention retention(features.retention, features.saveRetention, config, nullptr);
    TdlgWeb web(features.web, features.saveWeb, config, nullptr);
    retention.setClockStatus({false, ClockWatch::Cause::FarAfterLedger,
                              QDateTime(QDate(2028, 12, 13), QTime(9, 59, 58)).toMSecsSinceEpoch(),
                              (730LL * 24 * 60 + 95) * 60 * 1000});
    stations.show();
    const auto *types = stations.findChild<QComboBox *>(QStringLiteral("edTypeId"));
    if (!QTest::qWaitFor([types] { return types->isEnabled(); }))
        return 1;
    const bool ok = stations.grab().save(out + QStringLiteral("dlgStationSelect.png"))
        && grab(logger, out + QStringLiteral("dlgSettings.png"),
                [&logger] { return logger.findChild<QComboBox *>(QStringLiteral("edTypeId"))->isEnabled(); })
        && grab(lame, out + QStringLiteral("dlgLAMESettings.png"))
        && grab(aac, out + QStringLiteral("dlgFDKAACSettings.png"))
        && grab(retention, out + QStringLiteral("dlgRetention.png"))
        && grab(web, out + QStringLiteral("dlgWeb.png"));
    return ok ? 0 : 1;
}
