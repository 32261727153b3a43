#include "ClipPlan.h"

#include "LedgerStarts.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>

namespace {

// No recording runs longer than the hour that its cut ends.
constexpr int LongestRecordingSeconds = 2 * 3600;

QString quotedForConcat(const QString &path)
{
    QString quoted = path;
    return u'\'' + quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

} // namespace

ClipPlan::ClipPlan(QString recordFolder, int logger)
    : m_recordFolder(std::move(recordFolder))
    , m_logger(logger)
{
}

QList<ClipPlan::Recording> ClipPlan::recordings(const QDate &day) const
{
    // A day folder names files "N_HH-mm-ss", a month folder "N_dd_HH-mm-ss";
    // both may hold the day when the folder mode changed. A name taken earlier
    // gets "-2", "-3" …
    const QString dayName = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString monthName = day.toString(QStringLiteral("yyyy-MM"));
    const QString digits = QStringLiteral("(\\d\\d)-(\\d\\d)-(\\d\\d)(?:-\\d+)?\\.(?:mp3|m4a)$");
    const QList<std::pair<QString, QRegularExpression>> folders{
        {dayName, QRegularExpression(QStringLiteral("^%1_").arg(m_logger) + digits)},
        {monthName, QRegularExpression(QStringLiteral("^%1_%2_").arg(m_logger).arg(day.day(), 2, 10, QLatin1Char('0')) + digits)},
    };
    LedgerStarts ledger;
    QList<Recording> found;
    for (const auto &[folder, pattern] : folders) {
        const QDir dir(m_recordFolder + u'/' + folder);
        ledger.read(dir.filePath(QStringLiteral("ledger-%1.jsonl").arg(dayName)));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch())
                continue;
            const QDateTime named(day, QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()));
            const QDateTime logged = ledger.firstSample(folder + u'/' + name);
            found.append({dir.filePath(name), logged.isValid() ? logged : named});
        }
    }
    return found;
}

QList<ClipPlan::Piece> ClipPlan::pieces(const QDateTime &from, const QDateTime &to) const
{
    QList<Recording> candidates;
    for (QDate day = from.addSecs(-LongestRecordingSeconds).date(); day <= to.date(); day = day.addDays(1))
        candidates += recordings(day);
    std::sort(candidates.begin(), candidates.end(),
              [](const Recording &a, const Recording &b) { return a.Start < b.Start; });

    QList<Piece> pieces;
    for (const Recording &recording : candidates) {
        if (recording.Start >= to || recording.Start.secsTo(from) > LongestRecordingSeconds)
            continue;
        const double fileLength = length(recording.File);
        const double startOffset = double(recording.Start.msecsTo(from)) / 1000.0;
        const double endOffset = double(recording.Start.msecsTo(to)) / 1000.0;
        const Piece piece{recording.File, std::max(0.0, startOffset), std::min(fileLength, endOffset)};
        if (piece.To > piece.From)
            pieces.append(piece);
    }
    return pieces;
}

QByteArray ClipPlan::concatList(const QList<Piece> &pieces)
{
    QString list = QStringLiteral("ffconcat version 1.0\n");
    for (const Piece &piece : pieces) {
        list += QStringLiteral("file %1\n").arg(quotedForConcat(piece.File));
        if (piece.From > 0)
            list += QStringLiteral("inpoint %1\n").arg(piece.From, 0, 'f', 3);
        list += QStringLiteral("outpoint %1\n").arg(piece.To, 0, 'f', 3);
    }
    return list.toUtf8();
}

double ClipPlan::length(const QString &file)
{
    QProcess probe;
    endsWithThisProcess(probe);
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=noprint_wrappers=1:nokey=1"), file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

void ClipPlan::endsWithThisProcess(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
