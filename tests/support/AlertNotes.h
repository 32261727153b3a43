#pragma once

#include "support/TempProgramFolder.h"

#include <QFile>
#include <QStringList>

// The station's alert command as a test sees it: a script in the program
// folder that notes each event it is run for, "EVENT LOGGERS" a line.
class AlertNotes
{
public:
    explicit AlertNotes(const TempProgramFolder &folder)
        : m_script(folder.root() + QStringLiteral("note-alert.sh"))
        , m_out(folder.root() + QStringLiteral("alerts.txt"))
    {
        QFile file(m_script);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\necho \"$AIRVAULT_EVENT $AIRVAULT_LOGGER\" >> \"$1\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // For [Alerts] Command.
    QString command() const { return m_script + QLatin1Char(' ') + m_out; }
    QStringList lines() const
    {
        QFile file(m_out);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

private:
    QString m_script;
    QString m_out;
};
