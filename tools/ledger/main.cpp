// The air record of a logger's day, from the ledger beside its recordings.
//
//   airvault-ledger gaps LOGGER YYYY-MM-DD     what no file covers, and why
//   airvault-ledger check LOGGER YYYY-MM-DD    the ledger against the files on disk
//   airvault-ledger loudness LOGGER YYYY-MM-DD the day's loudness hour by hour (--json: as JSON)
//
// Record folders and the folder mode come from the program's config.ini: the
// one beside this executable, or in the folder --config-dir names.
#include "app/SettingsStore.h"
#include "app/SettingsFolder.h"
#include "platform/IniFile.h"
#include "recording/AudioFileMeasure.h"
#include "recording/GapMap.h"
#include "recording/LedgerCheck.h"
#include "recording/LedgerDay.h"
#include "recording/LoudnessReport.h"
#include "recording/LoudnessSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// These values are the process exit codes listed in usage; gaps and loudness return AllAgree
// whenever they produce a report.
enum Exit { AllAgree = 0, Faults = 1, BadUsage = 2, CannotRead = 3 };

// Printed to standard output for --help, and to standard error after a usage mistake.
const char *const usage =
    "Pemakaian: airvault-ledger [--config-dir FOLDER] PERINTAH LOGGER TANGGAL\n"
    "\n"
    "  gaps LOGGER YYYY-MM-DD    celah rekaman logger (1-4) pada hari itu dan sebabnya\n"
    "  check LOGGER YYYY-MM-DD   cocokkan catatan hari itu dengan berkas di disk\n"
    "  loudness LOGGER YYYY-MM-DD  loudness (EBU R128) hari itu per jam dan sehari\n"
    "\n"
    "  --config-dir FOLDER       baca config.ini dari FOLDER (bawaan: folder program)\n"
    "  --json                    keluaran loudness sebagai JSON\n"
    "  --help                    tampilkan bantuan ini\n"
    "\n"
    "Kode keluar: 0 semua cocok, 1 check menemukan kesalahan, 2 pemakaian salah,\n"
    "3 config.ini, folder rekaman, folder tanggal atau catatan hari itu tidak ada\n"
    "atau tidak dapat dibaca.\n"
    "Keluaran gaps, satu celah per baris (dipisah tab): mulai, selesai, lama,\n"
    "sebab (stopped, encoder-died, source-lost, program-not-running, ring-overrun,\n"
    "hour, no-record), keterangan, berkas sebelum celah.\n"
    "Keluaran loudness, satu baris per jam lalu baris sehari: jumlah menit,\n"
    "loudness terintegrasi (LUFS), LRA berkas jam itu (sehari: yang tertinggi),\n"
    "jangka pendek tertinggi, puncak tertinggi (dBTP bila diukur, selain itu\n"
    "dBFS), menit di atas dan di bawah Target +/- Tolerance ([Loudness]).\n"
    "Kode keluar loudness tetap 0 walau ada menit di luar target.\n";

void out(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

// Complaints go to standard error so that standard output holds only the tab-separated report
// lines and the summary.
void complain(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("airvault-ledger: ") + text + QLatin1Char('\n')), stderr);
}

int badUsage(const QString &why)
{
    complain(why);
    std::fputs(usage, stderr);
    return BadUsage;
}

QString clockTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Hours do not wrap at 24, and width 2 is only a minimum. For example, 3725004 ms gives
// 3725004/3600000 = 1, 62 % 60 = 2, 3725 % 60 = 5 and 4 ms, which prints as 01:02:05.004.
QString length(qint64 ms)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Lines of the ledger that cannot be read are reported and skipped. The previous day's records and
// this day's records then go through GapMap over midnight up to the next midnight, or up to now
// for today. Each gap is printed on a tab-separated line, followed by a summary line.
int gaps(const LedgerDay &day, const QDateTime &now)
{
    for (const LedgerReader::BadLine &bad : day.ledger.bad)
        complain(QStringLiteral("%1 baris %2 dilewati: %3").arg(day.ledgerPath).arg(bad.number).arg(bad.reason));

    const bool today = day.day == now.date();
    // The day before's files tell whether the day starts with a gap (one may
    // run past midnight) and why (how its last one ended). None of them is
    // the one recording now.
    QList<LedgerRecord> records =
        LedgerDay::load(day.recordFolder, day.folderMode, day.logger, day.day.addDays(-1)).records;
    // Only today with at least one record has a file in progress: the day's last record, which
    // comes last because the previous day's records are placed first.
    const bool recordingNow = today && !day.records.isEmpty();
    records += day.records;
    // A file left open (other than the one recording now) covers what it holds.
    for (qsizetype i = 0; i < records.size(); ++i) {
        LedgerRecord &record = records[i];
        // A record with no close entry is measured by decoding its file, so the gap after it
        // begins where its audio ends. The file still being written is left out, because its
        // length keeps changing.
        if (!record.close && !(recordingNow && i == records.size() - 1))
            record.measuredFrames = AudioFileMeasure::decodedFrames(day.pathOf(record.open.file));
    }
    const QDateTime from(day.day, QTime(0, 0));
    // For today the map stops at now, so the time not yet reached does not show up as a gap.
    const QDateTime until = today ? now : QDateTime(day.day.addDays(1), QTime(0, 0));
    const QList<GapMap::Gap> found = GapMap::build(records, from, until, recordingNow);
    qint64 total = 0;
    for (const GapMap::Gap &gap : found) {
        total += gap.ms();
        // A gap whose end falls on the next date prints as 24:00:00.000. For example, a gap from
        // 23:50 to the next midnight reads 23:50:00.000 to 24:00:00.000.
        out(QStringList{clockTime(gap.from), gap.to.date() > day.day ? QStringLiteral("24:00:00.000") : clockTime(gap.to),
                        length(gap.ms()), GapMap::reasonKey(gap.reason), GapMap::reasonText(gap.reason), gap.after}
                .join(u'\t'));
    }
    // The summary line begins with # so that a reader of the tab-separated lines can skip it; the
    // total is the sum of every gap's length.
    out(QStringLiteral("# logger %1, %2: %3 celah, %4 tanpa rekaman")
            .arg(day.logger)
            .arg(day.day.toString(Qt::ISODate))
            .arg(found.size())
            .arg(length(total)));
    return AllAgree;
}

// Reads the day's loudness file from the date folder. A file that cannot be opened gives exit 3;
// bad lines are reported and skipped. Rows are built against Target and Tolerance together with
// the ledger's lines, then printed as JSON or as a table. Minutes outside the target still give
// exit 0.
int loudness(const LedgerDay &day, const LoudnessSettings &settings, bool asJson)
{
    const QString path = day.dateFolder + QLatin1Char('/') + LoudnessLine::fileName(day.day);
    const LoudnessReport::Read read = LoudnessReport::read(path);
    if (!read.opened) {
        complain(QStringLiteral("%1 tidak dapat dibaca: %2").arg(path, read.error));
        return CannotRead;
    }
    for (const LedgerReader::BadLine &bad : read.bad)
        complain(QStringLiteral("%1 baris %2 dilewati: %3").arg(path).arg(bad.number).arg(bad.reason));
    const QList<LoudnessReport::Row> rows =
        LoudnessReport::build(day.logger, day.day, read.lines, day.ledger.lines, settings.Target, settings.Tolerance);
    if (asJson)
        std::fputs(LoudnessReport::json(day.logger, day.day, settings.Target, settings.Tolerance, rows).constData(), stdout);
    else
        std::fputs(qPrintable(LoudnessReport::table(rows)), stdout);
    return AllAgree;
}

// The second argument tells LedgerCheck whether the day is today. Each finding is printed as a
// tab-separated line, and any finding at all gives exit 1.
int check(const LedgerDay &day, const QDateTime &now)
{
    const QList<LedgerCheck::Finding> findings = LedgerCheck::run(day, day.day == now.date());
    for (const LedgerCheck::Finding &finding : findings)
        out(QStringList{LedgerCheck::faultKey(finding.fault), finding.file, finding.detail}.join(u'\t'));
    out(QStringLiteral("# logger %1, %2: %3 berkas tercatat, %4 kesalahan")
            .arg(day.logger)
            .arg(day.day.toString(Qt::ISODate))
            .arg(day.records.size())
            .arg(findings.size()));
    return findings.isEmpty() ? AllAgree : Faults;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The program's own way: beside the executable, or the user's settings folder.
    QString configDir = SettingsFolder::forProgram(QCoreApplication::applicationDirPath());
    // Help is honoured anywhere among the arguments, before anything else is checked.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(usage, stdout);
        return AllAgree;
    }
    // Only the first --config-dir and its value are removed; option stays set and is used below to
    // tell a named folder from the default one.
    const qsizetype option = args.indexOf(QStringLiteral("--config-dir"));
    if (option >= 0) {
        if (option + 1 >= args.size())
            return badUsage(QStringLiteral("--config-dir perlu nama folder"));
        configDir = args.at(option + 1);
        args.remove(option, 2);
    }
    // Every --json is removed wherever it stands, so the three remaining arguments are read by
    // position.
    const bool asJson = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 3)
        return badUsage(QStringLiteral("perlu tepat tiga argumen: PERINTAH LOGGER TANGGAL"));
    const QString command = args.at(0);
    if (command != QLatin1String("gaps") && command != QLatin1String("check") && command != QLatin1String("loudness"))
        return badUsage(QStringLiteral("perintah tidak dikenal: %1").arg(command));
    bool numeric = false;
    const int logger = args.at(1).toInt(&numeric);
    // Anything that is not a number, or that lies outside 1 to LoggerCount, is a usage error and
    // nothing is read from disk.
    if (!numeric || logger < 1 || logger > LoggerCount)
        return badUsage(QStringLiteral("logger harus 1 sampai %1: %2").arg(LoggerCount).arg(args.at(1)));
    // Only the exact yyyy-MM-dd form is accepted; an impossible date such as 2024-02-30 is invalid
    // and refused.
    const QDate day = QDate::fromString(args.at(2), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return badUsage(QStringLiteral("tanggal harus YYYY-MM-DD: %1").arg(args.at(2)));

    const QString configFile = QDir(configDir).filePath(QStringLiteral("config.ini"));
    if (!QFileInfo::exists(configFile)) {
        // A folder named by hand that holds no settings is a mistake; the
        // program's own folder without them means its default record folders.
        if (option >= 0) {
            complain(QStringLiteral("%1 tidak ada").arg(configFile));
            return CannotRead;
        }
        complain(QStringLiteral("%1 tidak ada; folder rekaman bawaan dipakai").arg(configFile));
    }
    TAppSettings settings;
    SettingsStore(configFile).LoadSettings(settings, {}, nullptr);
    const LedgerDay ledger =
        LedgerDay::load(settings.station(logger).RecordFolder, settings.FolderMode, logger, day);
    // A ledger that cannot be read stops all three commands with exit 3, loudness included, before
    // any report begins.
    if (!ledger.unreadable.isEmpty()) {
        complain(ledger.unreadable);
        return CannotRead;
    }
    // Now is taken once, so that whether the day is today and where the gap map stops agree with
    // each other.
    const QDateTime now = QDateTime::currentDateTime();
    if (command == QLatin1String("loudness")) {
        QStringList complaints;
        // The [Loudness] section is read only for this command; its complaints are printed, but
        // they do not stop the report.
        const LoudnessSettings loudnessSettings = LoudnessSettings::load(IniFile(configFile), &complaints);
        for (const QString &complaint : std::as_const(complaints))
            complain(complaint);
        return loudness(ledger, loudnessSettings, asJson);
    }
    // The command was already limited to the three names, so anything that is not gaps here is
    // check.
    return command == QLatin1String("gaps") ? gaps(ledger, now) : check(ledger, now);
}
