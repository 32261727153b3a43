#pragma once

#include "ClipFolder.h"
#include "ClipGap.h"

#include "recording/LedgerRecord.h"

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>

#include <optional>

// Which stretches of which recordings of one logger make a clip, and which
// stretches of its range none covers, and why. The files are found by their
// whole names in the day and month folders of the record folder, read only
// as ClipFolder allows. A file its ledger names lies on the clock as the
// ledger says: from its first sample, frame by frame, without the stretches
// its encoder lost. A file no ledger names (recorded before the ledger)
// starts at its name's moment and is as long as ffprobe finds it. Why
// nothing covers a stretch is the ledger's word for that gap (GapMap); where
// the ledger holds a file that is not there (or cannot be read, or is a
// link), it is "no-file".
class ClipPlan
{
public:
    struct Piece
    {
        QString File;    // what ffmpeg opens
        double From = 0; // seconds into the file
        double To = 0;
        QDateTime Start; // the clock's time at From
        QString Name;    // a recording's name under the record folder; empty for silence
    };
    struct Layout
    {
        QList<Piece> Pieces; // in time order
        QList<ClipGap> Gaps; // in time order
    };
    // A file's first audio stream, by ffprobe.
    struct Format
    {
        double Seconds = -1; // the file's length; negative when ffprobe cannot tell
        QString Codec;       // ffprobe's codec_name: "mp3", "aac"
        int Rate = 0;
        int Channels = 0;
        qint64 BitRate = 0; // 0 when unknown
    };

    // The recordings it takes stay open in `folder`.
    ClipPlan(ClipFolder &folder, int logger);

    Layout layout(const QDateTime &from, const QDateTime &to);

    // The ffmpeg concat list of `pieces`.
    static QByteArray concatList(const QList<Piece> &pieces);

    static Format probe(const QString &file);

    // Makes `process` end when this process ends, however it ends: a clip
    // abandoned by its caller leaves nothing running.
    static void endsWithThisProcess(QProcess &process);

private:
    struct Recording
    {
        QString DateFolder;
        QString Name;
        QDateTime Start; // by the ledger, or by the name
        std::optional<LedgerRecord> Record;
    };
    // The day's recordings in both folder forms; the logger's ledger records go to `records`.
    QList<Recording> recordings(const QDate &day, QList<LedgerRecord> *records) const;

    ClipFolder &m_folder;
    int m_logger;
};
