#pragma once

#include "app/TAppSettings.h"
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "database/StationRecords.h"
#include "database/TAppDB.h"
#include "support/PrivateMariaDb.h"
#include "support/TempProgramFolder.h"
#include "ui/TAppConfig.h"
#include "ui/TfrmProgress.h"

// The program's objects a dialog works with, on a temp program folder whose
// config.ini holds `configText`, pointed at `server` when one is given.
struct DialogRig
{
    TempProgramFolder folder;
    TAppConfig config{folder.executable()};
    TAppDB db;
    TAppSettings settings;
    StationRecords records{db, settings};
    StationChoicesLoader choices{config.ConfigFile()};
    RecordingLog recordingLog{config.ConfigFile()};

    explicit DialogRig(const QByteArray &configText, const PrivateMariaDb *server = nullptr)
    {
        folder.writeConfig(configText);
        if (server)
            server->writeConnection(config.ConfigFile());
        config.setProgressFactory([] { return std::make_unique<TfrmProgress>(); });
        db.setConfigFile(config.ConfigFile());
        db.LoadConfig();
    }
};
