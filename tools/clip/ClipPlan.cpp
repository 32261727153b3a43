#include "ClipPlan.h"

#include "recording/GapMap.h"
#include "recording/LedgerDay.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "recording/RecordingName.h"

#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>

namespace {

// No recording runs longer than the hour that its cut ends.
constexpr int LongestRecordingSeconds = 2 * 3600;
// A name tells its file's start to the second, so where that file ends is
// known no closer: less than a second between it and the next is no gap.
constexpr qint64 NamedToleranceMs = 1000;

const QString NoFileKey = QStringLiteral("no-file");
const QString NoFileText = QStringLiteral("berkas rekaman tidak ada (terhapus, rusak, atau belum selesai direkam)");

// Some of one file's audio on the clock.
struct Stretch
{
    QString File;
    QString Name;
    QDateTime Start;
    QDateTime End;
    double Offset = 0; // seconds into the file at Start
    qint64 ToleranceAfterMs = GapMap::toleranceMs;
};

QString quotedForConcat(const QString &path)
{
    QString quoted = path;
    return u'\'' + quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

QDateTime atFrame(const QDateTime &start, qint64 frame, int rate)
{
    return start.addMSecs(frame * 1000 / rate);
}

// Where a file's audio lies on the clock. `seconds` is what the file holds.
QList<Stretch> stretchesOf(const QString &file, const QString &name, const QDateTime &start,
                           const std::optional<LedgerRecord> &record, double seconds)
{
    const bool timed = record && LedgerDay::startOf(*record).isValid();
    if (seconds <= 0)
        return {};
    if (!timed || !record->close || record->close->rate <= 0)
        return {{file, name, start, start.addMSecs(qint64(seconds * 1000)), 0, timed ? GapMap::toleranceMs : NamedToleranceMs}};
    // Written frames lie one after the other in the file; on the clock, each
    // lost stretch stands between them.
    const LedgerLine &close = *record->close;
    QList<Stretch> found;
    qint64 written = 0;
    qint64 lost = 0;
    const auto add = [&](qint64 until) {
        // A file shorter than its ledger says holds only what it holds.
        const qint64 end = std::min(until, qint64(seconds * close.rate));
        if (end > written)
            found.append({file, name, atFrame(start, written + lost, close.rate), atFrame(start, end + lost, close.rate),
                          double(written) / close.rate});
    };
    for (const auto &[offset, count] : close.lost) {
        add(offset);
        written = offset;
        lost += count;
    }
    add(close.frames);
    return found;
}

// The gaps a stretch no file covers holds, each with the ledger's reason;
// where the ledger has a file there, that file is missing.
QList<ClipGap> explained(const QDateTime &from, const QDateTime &to, const QList<GapMap::Gap> &known)
{
    QList<ClipGap> gaps;
    const auto add = [&](const QDateTime &a, const QDateTime &b, const QString &key, const QString &text) {
        if (a.msecsTo(b) > GapMap::toleranceMs)
            gaps.append({a, b, key, text});
    };
    QDateTime at = from;
    for (const GapMap::Gap &gap : known) {
        if (gap.to <= at || gap.from >= to)
            continue;
        add(at, gap.from, NoFileKey, NoFileText);
        const QDateTime end = std::min(gap.to, to);
        add(std::max(at, gap.from), end, GapMap::reasonKey(gap.reason), GapMap::reasonText(gap.reason));
        at = end;
    }
    add(at, to, NoFileKey, NoFileText);
    return gaps;
}

} // namespace

ClipPlan::ClipPlan(ClipFolder &folder, int logger)
    : m_folder(folder)
    , m_logger(logger)
{
}

QList<ClipPlan::Recording> ClipPlan::recordings(const QDate &day, QList<LedgerRecord> *records) const
{
    QList<Recording> found;
    // Both folder forms: the folder mode may have changed since.
    for (const bool daily : {true, false}) {
        const QString folder = RecordingName::dateFolder(day, daily);
        QByteArray text = m_folder.read(folder, LedgerWriter::fileName(day));
        QBuffer ledger(&text);
        ledger.open(QIODevice::ReadOnly);
        const QList<LedgerRecord> listed = LedgerRecord::ofLogger(LedgerReader::read(ledger).lines, m_logger);
        *records += listed;
        QHash<QString, LedgerRecord> byFile;
        for (const LedgerRecord &record : listed)
            byFile.insert(record.open.file, record);
        for (const QString &name : m_folder.files(folder)) {
            // The name as a whole: parse's "$" also lets a line break after it through.
            if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
                continue;
            const QDateTime named = RecordingName::parse(m_logger, folder, name);
            if (named.date() != day)
                continue;
            const auto record = byFile.constFind(folder + u'/' + name);
            if (record == byFile.cend()) {
                found.append({folder, name, named, std::nullopt});
                continue;
            }
            const QDateTime logged = LedgerDay::startOf(*record);
            found.append({folder, name, logged.isValid() ? logged.toLocalTime() : named, *record});
        }
    }
    return found;
}

ClipPlan::Layout ClipPlan::layout(const QDateTime &from, const QDateTime &to)
{
    // The day before holds files that may run into the range, and tells why
    // a range that starts the day starts with a gap.
    QList<LedgerRecord> records;
    QList<Recording> candidates;
    for (QDate day = from.date().addDays(-1); day <= to.date(); day = day.addDays(1))
        candidates += recordings(day, &records);
    std::stable_sort(records.begin(), records.end(), [](const LedgerRecord &a, const LedgerRecord &b) {
        const QDateTime aStart = LedgerDay::startOf(a);
        const QDateTime bStart = LedgerDay::startOf(b);
        if (aStart.isValid() != bStart.isValid())
            return aStart.isValid();
        return aStart.isValid() && aStart < bStart;
    });

    QList<Stretch> stretches;
    for (const Recording &recording : candidates) {
        if (recording.Start >= to || recording.Start.secsTo(from) > LongestRecordingSeconds)
            continue;
        // One that became something else since it was listed is absent.
        const QString file = m_folder.open(recording.DateFolder, recording.Name);
        if (!file.isEmpty())
            stretches += stretchesOf(file, recording.DateFolder + u'/' + recording.Name, recording.Start,
                                     recording.Record, probe(file).Seconds);
    }
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const Stretch &a, const Stretch &b) { return a.Start < b.Start; });

    // Where two files hold the same moment, the one that started first plays it.
    Layout layout;
    QList<std::pair<QDateTime, QDateTime>> uncovered;
    QDateTime covered = from;
    qint64 tolerance = GapMap::toleranceMs;
    for (const Stretch &stretch : stretches) {
        if (stretch.Start >= to)
            break;
        if (stretch.End <= covered)
            continue;
        if (covered.msecsTo(stretch.Start) > tolerance)
            uncovered.append({covered, stretch.Start});
        const QDateTime start = std::max(covered, stretch.Start);
        const QDateTime end = std::min(stretch.End, to);
        layout.Pieces.append({stretch.File, stretch.Offset + double(stretch.Start.msecsTo(start)) / 1000.0,
                              stretch.Offset + double(stretch.Start.msecsTo(end)) / 1000.0, start, stretch.Name});
        covered = end;
        tolerance = stretch.ToleranceAfterMs;
    }
    if (covered.msecsTo(to) > tolerance)
        uncovered.append({covered, to});

    // A file with no close line may be the one recording now.
    const QList<GapMap::Gap> known = GapMap::build(records, from, to, to.date() >= QDate::currentDate());
    for (const auto &[start, end] : uncovered)
        layout.Gaps += explained(start, end, known);
    return layout;
}

QByteArray ClipPlan::concatList(const QList<Piece> &pieces)
{
    // An inpoint on every file, 0 too: without one, ffmpeg starts a file at
    // its first sample after the encoder's delay and the copied timestamps
    // step back.
    QString list = QStringLiteral("ffconcat version 1.0\n");
    for (const Piece &piece : pieces) {
        list += QStringLiteral("file %1\n").arg(quotedForConcat(piece.File));
        list += QStringLiteral("inpoint %1\n").arg(piece.From, 0, 'f', 3);
        list += QStringLiteral("outpoint %1\n").arg(piece.To, 0, 'f', 3);
    }
    return list.toUtf8();
}

ClipPlan::Format ClipPlan::probe(const QString &file)
{
    QProcess probe;
    endsWithThisProcess(probe);
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration:stream=codec_name,sample_rate,channels,bit_rate"),
                 QStringLiteral("-of"), QStringLiteral("json"), file});
    Format format;
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return format;
    const QJsonObject found = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonObject stream = found.value(QStringLiteral("streams")).toArray().at(0).toObject();
    bool ok = false;
    const double seconds = found.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(&ok);
    format.Seconds = ok ? seconds : -1;
    format.Codec = stream.value(QStringLiteral("codec_name")).toString();
    format.Rate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    format.Channels = stream.value(QStringLiteral("channels")).toInt();
    format.BitRate = stream.value(QStringLiteral("bit_rate")).toString().toLongLong();
    return format;
}

void ClipPlan::endsWithThisProcess(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
