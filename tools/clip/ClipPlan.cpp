#include "ClipPlan.h"

#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "recording/RecordingName.h"

#include <QDir>
#include <QHash>
#include <QProcess>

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
    QList<Recording> found;
    // Both folder forms: the folder mode may have changed since.
    for (const bool daily : {true, false}) {
        const QString folder = RecordingName::dateFolder(day, daily);
        const QDir dir(m_recordFolder + u'/' + folder);
        QHash<QString, QDateTime> firstSamples;
        for (const LedgerLine &line : LedgerReader::read(LedgerWriter::pathFor(dir.path(), day)).lines) {
            if (line.logger == m_logger && line.firstSample.isValid())
                firstSamples.insert(line.file, line.firstSample.toLocalTime());
        }
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            const QDateTime named = RecordingName::parse(m_logger, folder, name);
            if (named.date() != day)
                continue;
            const QDateTime logged = firstSamples.value(folder + u'/' + name);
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
