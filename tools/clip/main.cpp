// airvault-clip: cuts a stretch of one logger's recordings into one file in
// their own format, without re-encoding. A stretch no recording covers is
// never joined over: the clip is refused, or has silence there as long.
#include "ClipExit.h"
#include "ClipFolder.h"
#include "ClipPlan.h"
#include "ClipRange.h"
#include "ClipSilence.h"

#include "app/SettingsFolder.h"
#include "app/SettingsStore.h"
#include "web/SiteFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using enum ClipExit::Code;

// Writes the message after the "airvault-clip: " prefix and hands back the exit code, so each
// caller can return it directly. That prefix is how the CGI's toolMessage finds this tool's own
// line among ffmpeg's forwarded error lines.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "airvault-clip: %s\n", qPrintable(message));
    return code;
}

// The gaps on standard error, one a line after `message`.
int tellGaps(int code, const QString &message, const QList<ClipGap> &gaps)
{
    // Only the first line carries the prefix; each gap then follows on its own line as
    // ClipGap::line() gives it. The CGI reads those lines back with ClipGap::readAll, both for the
    // 409 refusal and for the X-Airvault-Gaps header.
    QString text = QStringLiteral("airvault-clip: ") + message + u'\n';
    for (const ClipGap &gap : gaps)
        text += gap.line() + u'\n';
    std::fputs(qPrintable(text), stderr);
    return code;
}

// Where a logger's recordings lie, or why that is not known.
struct Found
{
    // Starts as Done, so a Found that only sets recordFolder counts as success; any other code is
    // returned by main as the exit code, with message written to standard error.
    int code = Done;
    QString message; // when not Done
    QString recordFolder;
};

// From the web player's site file.
Found fromSite(const QString &fileName, int logger)
{
    // An unreadable site file, a logger that is not listed and a malformed file all end in NoSite
    // (exit 4), which the CGI turns into its not-set-up answer.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {NoSite, QStringLiteral("Berkas situs %1 tidak dapat dibaca.").arg(fileName), {}};
    Found found;
    switch (SiteFile::RecordFolder(file.readAll(), logger, &found.recordFolder)) {
    case SiteFile::Lookup::Listed:
        return found;
    case SiteFile::Lookup::NotListed:
        return {NoSite, QStringLiteral("Logger %1 tidak diterbitkan di berkas situs %2.").arg(logger).arg(fileName), {}};
    case SiteFile::Lookup::Malformed:
        break;
    }
    // Reached only from the Malformed case, which breaks out of the switch.
    return {NoSite, QStringLiteral("Berkas situs %1 rusak; Save di Setting logger menulisnya lagi.").arg(fileName), {}};
}

// From config.ini in `folder`.
Found fromConfig(const QString &folder, int logger)
{
    // Unlike the site file, a config.ini that cannot be read is a usage error (exit 2), because
    // its folder came from --config-dir or from the program's folder.
    const QString configFile = QDir(folder).filePath(QStringLiteral("config.ini"));
    if (!QFileInfo(configFile).isReadable())
        return {Usage, QStringLiteral("config.ini tidak dapat dibaca: %1").arg(configFile), {}};
    TAppSettings settings;
    SettingsStore(configFile).LoadSettings(settings, QPoint(), nullptr);
    // The logger number has already passed ClipRange::check in main, so it is within the range
    // that check accepts.
    const QString recordFolder = settings.station(logger).RecordFolder;
    // Without a folder of its own, the day folders would be looked for from
    // the working folder or the root.
    if (!QDir::isAbsolutePath(recordFolder) || QDir::cleanPath(recordFolder) == QStringLiteral("/"))
        return {Nothing, QStringLiteral("Logger %1 tidak punya folder rekaman.").arg(logger), {}};
    return {Done, {}, recordFolder};
}

} // namespace

// Steps run in this order: parse and check the arguments, find the record folder, plan which
// recordings cover the range, refuse mixed formats or unfilled gaps, write a concat list in a
// temporary folder, then let ffmpeg copy the audio into the output. Exit codes follow the help
// text: 0 done, 1 nothing or a failed cut, 2 usage, 3 gaps, 4 site file.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Memotong rekaman satu logger dari waktu FROM sampai TO (waktu lokal, YYYY-MM-DDTHH:MM:SS, paling panjang "
        "3 jam, boleh melintasi beberapa file) menjadi satu file dalam format rekamannya, tanpa encode ulang.\n"
        "Rentang yang memuat celah tanpa rekaman (logger dihentikan, encoder mati, program tidak berjalan, ...) "
        "ditolak, agar waktu di dalam klip tetap sesuai jam; dengan --gaps=silence celah diisi hening sepanjang "
        "celahnya (dibulatkan ke frame encoder). Tiap celah disebut di standard error, satu per baris: "
        "\"celah MULAI sampai AKHIR, SEBAB: keterangan\".\n"
        "Folder rekaman diambil dari config.ini, atau dengan --site dari berkas situs pemutar web "
        "(airvault-site.json, yang ditulis program pada tiap Save di Setting logger); dengan --site config.ini "
        "tidak dibaca sama sekali.\n"
        "Keluar 0 bila berhasil, 1 bila tidak ada rekaman atau pemotongan gagal, 2 bila perintah salah, 3 bila "
        "rentang memuat celah dan --gaps=silence tidak dipakai, 4 bila berkas situs tidak ada, tidak dapat dibaca "
        "atau rusak, atau tidak memuat logger itu."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Tampilkan bantuan ini."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("File hasil potongan."), QStringLiteral("FILE"));
    const QCommandLineOption configDir(QStringLiteral("config-dir"),
                                       QStringLiteral("Folder config.ini program (bawaan: folder program ini)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption site(QStringLiteral("site"),
                                  QStringLiteral("Berkas situs pemutar web; config.ini tidak dibaca."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption gaps(QStringLiteral("gaps"),
                                  QStringLiteral("Celah tanpa rekaman: refuse (bawaan) menolak klip, silence "
                                                 "mengisinya dengan hening."),
                                  QStringLiteral("CARA"), QStringLiteral("refuse"));
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(configDir);
    parser.addOption(site);
    parser.addOption(gaps);
    parser.addPositionalArgument(QStringLiteral("LOGGER"), QStringLiteral("Nomor logger, 1 sampai 4."));
    parser.addPositionalArgument(QStringLiteral("FROM"), QStringLiteral("Waktu mulai."));
    parser.addPositionalArgument(QStringLiteral("TO"), QStringLiteral("Waktu akhir."));
    // parse rather than process, so unknown options and missing values come back through fail with
    // the Usage code instead of the parser exiting on its own.
    if (!parser.parse(app.arguments()))
        return fail(Usage, parser.errorText());
    // Checked before the argument count, so a bare --help succeeds without LOGGER, FROM, TO or -o.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Done;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 3 || !parser.isSet(output))
        return fail(Usage, QStringLiteral("pakai: airvault-clip LOGGER FROM TO -o FILE (lihat --help)"));
    ClipRange range;
    const QString wrong = ClipRange::check(arguments.at(0), arguments.at(1), arguments.at(2), &range);
    if (!wrong.isEmpty())
        return fail(Usage, wrong);
    // The option's default value is "refuse", so leaving out --gaps refuses gaps; any value other
    // than the two is a usage error.
    const bool fillGaps = parser.value(gaps) == QStringLiteral("silence");
    if (!fillGaps && parser.value(gaps) != QStringLiteral("refuse"))
        return fail(Usage, QStringLiteral("--gaps hanya refuse atau silence."));
    if (parser.isSet(site) && parser.isSet(configDir))
        return fail(Usage, QStringLiteral("--site dan --config-dir tidak dapat dipakai bersama."));

    // With --site only the site file is read and config.ini is never opened; otherwise the folder
    // is --config-dir or the one SettingsFolder::forProgram gives for this executable's folder.
    const Found found = parser.isSet(site)
                            ? fromSite(parser.value(site), range.Logger)
                            : fromConfig(parser.isSet(configDir) ? parser.value(configDir)
                                                                 : SettingsFolder::forProgram(QCoreApplication::applicationDirPath()),
                                         range.Logger);
    if (found.code != Done)
        return fail(found.code, found.message);

    ClipFolder folder(found.recordFolder);
    // Pieces are the recordings that cover part of the range; Gaps are the stretches that no
    // recording covers.
    const ClipPlan::Layout layout = ClipPlan(folder, range.Logger).layout(range.From, range.To);
    if (layout.Pieces.isEmpty())
        return fail(Nothing, QStringLiteral("Tidak ada rekaman logger %1 antara %2 dan %3.")
                                 .arg(range.Logger)
                                 .arg(range.From.toString(ClipRange::TimeFormat), range.To.toString(ClipRange::TimeFormat)));
    // Every piece must share the first piece's suffix, because the audio is copied without
    // re-encoding into one container; for example a.mp3 followed by b.m4a is refused with exit 1.
    const QString extension = QFileInfo(layout.Pieces.first().Name).suffix();
    for (const ClipPlan::Piece &piece : layout.Pieces) {
        if (QFileInfo(piece.Name).suffix() != extension)
            return fail(Nothing, QStringLiteral("Rentang ini memuat rekaman MP3 dan AAC; potong masing-masing terpisah."));
    }

    // Refusing returns exit 3 with the gap list on standard error, which the CGI answers with 409.
    if (!layout.Gaps.isEmpty() && !fillGaps) {
        return tellGaps(Gaps, QStringLiteral("Rentang ini memuat %1 celah tanpa rekaman; klip tidak dibuat, agar waktu di "
                                             "dalamnya tetap sesuai jam. Pakai --gaps=silence untuk mengisi celah "
                                             "dengan hening.")
                                  .arg(layout.Gaps.size()),
                        layout.Gaps);
    }

    // The folder and everything in it, the silence files and the concat list included, is removed
    // when work goes out of scope, on every return below.
    QTemporaryDir work;
    // Prefixing ClipExit::CutFailedText lets the CGI tell a failed cut (500) apart from a range
    // with no recordings (404), since both leave with the same exit code.
    const QString notWritable = ClipExit::CutFailedText + QStringLiteral("folder sementara tidak dapat ditulis.");
    if (!work.isValid())
        return fail(Nothing, notWritable);
    // With gaps, ClipSilence::filled returns the pieces with silence pieces in the work folder
    // between them; an empty list means that silence could not be made.
    const QList<ClipPlan::Piece> pieces =
        layout.Gaps.isEmpty() ? layout.Pieces : ClipSilence::filled(layout, work.path());
    if (pieces.isEmpty())
        return fail(Nothing, ClipExit::CutFailedText + QStringLiteral("hening untuk celah tidak dapat dibuat."));
    // The list is flushed before ffmpeg starts, because the file stays open while ffmpeg reads it
    // by name.
    QFile list(work.filePath(QStringLiteral("clip.ffconcat")));
    if (!list.open(QIODevice::WriteOnly) || list.write(ClipPlan::concatList(pieces)) < 0 || !list.flush())
        return fail(Nothing, notWritable);
    QProcess ffmpeg;
    ClipPlan::endsWithThisProcess(ffmpeg);
    // ffmpeg's own errors go straight to this process's standard error, ahead of any prefixed line
    // written here, so a caller reading that stream must look for the prefix.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    // -safe 0 lets the list name absolute paths, -map 0:a keeps only audio, and -c copy avoids
    // re-encoding. The muxer is named explicitly (ipod for m4a, mp3 otherwise) because the output
    // name may have no extension; the CGI writes to a file called clip and tells MP4 from MP3 by
    // its ftyp box.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                  QStringLiteral("-i"), list.fileName(), QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                  QStringLiteral("copy"), QStringLiteral("-f"),
                  extension == QStringLiteral("m4a") ? QStringLiteral("ipod") : QStringLiteral("mp3"), parser.value(output)});
    // A start failure, a crash and a nonzero exit all end as exit 1 with the cut-failed prefix.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return fail(Nothing, ClipExit::CutFailedText + QStringLiteral("ffmpeg gagal memotong rekaman."));
    // Filled gaps are still listed, with exit 0, so the CGI can name them in the X-Airvault-Gaps
    // header of the streamed clip.
    if (!layout.Gaps.isEmpty())
        return tellGaps(Done, QStringLiteral("%1 celah diisi hening:").arg(layout.Gaps.size()), layout.Gaps);
    return Done;
}
