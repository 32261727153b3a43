/*
 * Runs desktop-file-validate on a file and keeps each output line it marks with "error:" or
 * "warning:", joined one per line; a run that fails, crashes or outlasts 30 seconds is reported in
 * their place.
 */
#include "DesktopEntryCheck.h"

#include <QProcess>

QString DesktopEntryCheck::problems(const QString &file)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {file});
    if (!validator.waitForFinished(30000) || validator.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("desktop-file-validate did not run: ") + validator.errorString();
    QStringList objections;
    const QStringList lines = QString::fromUtf8(validator.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("error:")) || line.contains(QLatin1String("warning:")))
            objections << line;
    }
    // A non-zero exit with no marked line still yields a text, so a rejected entry never answers
    // empty.
    if (validator.exitCode() != 0 && objections.isEmpty())
        objections << QStringLiteral("exit code %1").arg(validator.exitCode());
    return objections.join(QLatin1Char('\n'));
}
