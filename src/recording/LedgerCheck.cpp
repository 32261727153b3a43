/*
 * Checks one day in three passes: first the ledger lines that failed to parse, then each of the
 * logger's records against its file (presence, close line, decoded length, SHA-256), and last the
 * date folder's files against the names the records gave. Findings come out in that order, with
 * operator-facing detail text.
 */
#include "LedgerCheck.h"

#include "recording/AudioFileMeasure.h"
#include "recording/RecordingName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

// Any name not ending in .mp3, in any letter case, gets 1024.
qint64 LedgerCheck::codecFrame(const QString &file)
{
    // MPEG-1 layer III frames hold 1152 samples; AAC-LC frames 1024.
    return file.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) ? 1152 : 1024;
}

QString LedgerCheck::faultKey(Fault fault)
{
    switch (fault) {
    case Fault::BadLine: return QStringLiteral("bad-line");
    case Fault::Missing: return QStringLiteral("missing");
    case Fault::LengthDiffers: return QStringLiteral("length");
    case Fault::HashDiffers: return QStringLiteral("hash");
    case Fault::NotClosed: return QStringLiteral("not-closed");
    case Fault::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

QList<LedgerCheck::Finding> LedgerCheck::run(const LedgerDay &day, bool lastMayBeRecording)
{
    QList<Finding> findings;
    for (const LedgerReader::BadLine &bad : day.ledger.bad)
        findings.append({Fault::BadLine, day.ledgerPath, QStringLiteral("baris %1: %2").arg(bad.number).arg(bad.reason)});

    QSet<QString> known;
    for (qsizetype i = 0; i < day.records.size(); ++i) {
        const LedgerRecord &record = day.records.at(i);
        const QString &file = record.open.file;
        // Every named file enters known before any check, so a missing or unclosed file is never
        // reported as Unknown as well.
        known.insert(file);
        const QString path = day.pathOf(file);
        if (!QFileInfo::exists(path)) {
            findings.append({Fault::Missing, file, QStringLiteral("berkas tidak ada")});
            // A missing file gets no further findings.
            continue;
        }
        if (!record.close) {
            // Only the day's last record is excused, and only when lastMayBeRecording; an unclosed
            // record has no frames or hash to compare, so it goes no further.
            if (!(lastMayBeRecording && i == day.records.size() - 1))
                findings.append({Fault::NotClosed, file, QStringLiteral("dibuka tetapi tidak pernah ditutup")});
            continue;
        }
        const LedgerLine &close = *record.close;
        const auto decoded = AudioFileMeasure::decodedFrames(path);
        // One codec frame of slack: an MP3 decoding 1151 frames away from the ledger passes, 1152
        // away is reported. A file that cannot be decoded is also reported as LengthDiffers, and
        // its hash is still checked.
        if (!decoded)
            findings.append({Fault::LengthDiffers, file, QStringLiteral("tidak dapat didekode")});
        else if (std::abs(*decoded - close.frames) >= codecFrame(file))
            findings.append({Fault::LengthDiffers, file,
                             QStringLiteral("%1 frame di berkas, %2 frame di catatan").arg(*decoded).arg(close.frames)});
        const QString hash = AudioFileMeasure::sha256(path);
        if (hash != close.sha256)
            findings.append({Fault::HashDiffers, file, QStringLiteral("SHA-256 %1, di catatan %2").arg(hash, close.sha256)});
    }

    // Built with the same folderMode test as LedgerDay::load, so file below takes the ledger's
    // relative form.
    const QString dateName = RecordingName::dateFolder(day.day, day.folderMode == 0);
    const QStringList names = QDir(day.dateFolder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString file = dateName + QLatin1Char('/') + name;
        // Only names that parse to this logger and this day count; any other file in the folder is
        // ignored.
        if (RecordingName::parse(day.logger, dateName, name).date() == day.day && !known.contains(file))
            findings.append({Fault::Unknown, file, QStringLiteral("tidak tercatat")});
    }
    return findings;
}
