#pragma once

#include "platform/PulseAudioBackend.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "support/LoggerSetup.h"
#include "support/PrivateMariaDb.h"
#include "support/RecordingFiles.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TfrmAudioLogger.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

// The program with loggers 1..count on the lines of a private audio server,
// writing their rows to a private database.
struct ProgramRig
{
    TempProgramFolder folder;
    std::unique_ptr<Program> program;

    // `device`: the capture device of logger n with n for %1; tone sources by default.
    ProgramRig(const PrivateMariaDb &db, int count, const QString &programFolder = QStringLiteral(AIRVAULT_BIN_DIR),
               const QString &device = QStringLiteral("Line In %1"))
    {
        db.writeConnection(folder.configFile());
        program = std::make_unique<Program>(folder.executable(), std::make_unique<PulseAudioBackend>(programFolder));
        for (int n = 1; n <= count; ++n)
            setUpLogger(program->settings(), n, device.arg(n), recordFolder(n));
        engine().InitAllDevices();
        program->StartActiveCaptures();
    }

    ~ProgramRig() { finish(); }

    LoggerEngine &engine() { return program->engine(); }
    QString recordFolder(int n) const { return folder.root() + QStringLiteral("logger%1").arg(n); }
    QPushButton *button(int n) { return child<QPushButton>(program->window(), QStringLiteral("btnRecordStart%1").arg(n)); }
    QStringList lines() const { return program->activityLog().lines(); }
    QStringList linesOf(int n) const { return lines().filter(QStringLiteral("[%1]").arg(n)); }
    QString status(int n) { return child<QLabel>(program->window(), QStringLiteral("lblRecordStatus%1").arg(n))->text(); }

    bool audioFlows(int n)
    {
        return QTest::qWaitFor([&] { return engine().backend().channelGetLevel(engine().logger(n).session().RecordHandle) > 0; },
                               10000);
    }

    // Ends every recording and lets the encoders finish their files.
    void finish()
    {
        if (!program)
            return;
        engine().StopAllLoggers();
        program->DisconnectDatabase();
        program.reset();
    }
};

