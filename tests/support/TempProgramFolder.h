#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary installation: <tmp>/bin/ as the program folder (with config.ini)
// and <tmp>/Assets/ beside it. The user folder is pointed into it as well, so
// nothing a test does reaches the real home folder.
class TempProgramFolder
{
public:
    TempProgramFolder();

    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    QString binDir() const { return root() + QStringLiteral("bin/"); }
    QString executable() const { return binDir() + QStringLiteral("airvault"); }
    QString configFile() const { return binDir() + QStringLiteral("config.ini"); }

    void writeConfig(const QByteArray &contents) const;
    QByteArray readConfig() const;

private:
    QTemporaryDir m_dir;
};
