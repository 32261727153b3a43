/*
 * Creates bin, Assets and config folders under the temporary root and points XDG_CONFIG_HOME at
 * config, so a user folder resolves inside it; config.ini is written and read whole.
 */
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>

TempProgramFolder::TempProgramFolder()
{
    QDir().mkpath(binDir());
    QDir().mkpath(root() + QStringLiteral("Assets"));
    QDir().mkpath(root() + QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", (root() + QStringLiteral("config")).toUtf8());
}

void TempProgramFolder::writeConfig(const QByteArray &contents) const
{
    QFile file(configFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

QByteArray TempProgramFolder::readConfig() const
{
    QFile file(configFile());
    // A missing or unreadable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
