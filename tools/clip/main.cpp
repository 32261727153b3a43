// airvault-clip: cuts a stretch of one logger's recordings into one file in
// their own format, without re-encoding.
#include "app/SettingsFolder.h"
#include "ClipPlan.h"
#include "ClipRange.h"

#include "app/SettingsStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

enum Exit { Done = 0, Nothing = 1, Usage = 2 };

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "airvault-clip: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Memotong rekaman satu logger dari waktu FROM sampai TO (waktu lokal, YYYY-MM-DDTHH:MM:SS, paling panjang "
        "3 jam, boleh melintasi beberapa file) menjadi satu file dalam format rekamannya, tanpa encode ulang.\n"
        "Keluar 0 bila berhasil, 1 bila tidak ada rekaman atau pemotongan gagal, 2 bila perintah salah."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Tampilkan bantuan ini."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("File hasil potongan."), QStringLiteral("FILE"));
    const QCommandLineOption configDir(QStringLiteral("config-dir"),
                                       QStringLiteral("Folder config.ini program (bawaan: folder program ini)."),
                                       QStringLiteral("DIR"));
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(configDir);
    parser.addPositionalArgument(QStringLiteral("LOGGER"), QStringLiteral("Nomor logger, 1 sampai 4."));
    parser.addPositionalArgument(QStringLiteral("FROM"), QStringLiteral("Waktu mulai."));
    parser.addPositionalArgument(QStringLiteral("TO"), QStringLiteral("Waktu akhir."));
    if (!parser.parse(app.arguments()))
        return fail(Usage, parser.errorText());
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

    const QString folder = parser.isSet(configDir) ? parser.value(configDir) : SettingsFolder::forProgram(QCoreApplication::applicationDirPath());
    const QString configFile = QDir(folder).filePath(QStringLiteral("config.ini"));
    if (!QFileInfo(configFile).isReadable())
        return fail(Usage, QStringLiteral("config.ini tidak dapat dibaca: %1").arg(configFile));
    TAppSettings settings;
    SettingsStore(configFile).LoadSettings(settings, QPoint(), nullptr);
    const QString recordFolder = settings.station(range.Logger).RecordFolder;
    // Without a folder of its own, the day folders would be looked for from
    // the working folder or the root.
    if (!QDir::isAbsolutePath(recordFolder) || QDir::cleanPath(recordFolder) == QStringLiteral("/"))
        return fail(Nothing, QStringLiteral("Logger %1 tidak punya folder rekaman.").arg(range.Logger));

    const QList<ClipPlan::Piece> pieces = ClipPlan(recordFolder, range.Logger).pieces(range.From, range.To);
    if (pieces.isEmpty())
        return fail(Nothing, QStringLiteral("Tidak ada rekaman logger %1 antara %2 dan %3.")
                                 .arg(range.Logger)
                                 .arg(range.From.toString(ClipRange::TimeFormat), range.To.toString(ClipRange::TimeFormat)));
    const QString extension = QFileInfo(pieces.first().File).suffix();
    for (const ClipPlan::Piece &piece : pieces) {
        if (QFileInfo(piece.File).suffix() != extension)
            return fail(Nothing, QStringLiteral("Rentang ini memuat rekaman MP3 dan AAC; potong masing-masing terpisah."));
    }

    QTemporaryDir work;
    QFile list(work.filePath(QStringLiteral("clip.ffconcat")));
    if (!work.isValid() || !list.open(QIODevice::WriteOnly) || list.write(ClipPlan::concatList(pieces)) < 0 || !list.flush())
        return fail(Nothing, QStringLiteral("Folder sementara tidak dapat ditulis."));
    QProcess ffmpeg;
    ClipPlan::endsWithThisProcess(ffmpeg);
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                  QStringLiteral("-i"), list.fileName(), QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                  QStringLiteral("copy"), QStringLiteral("-f"),
                  extension == QStringLiteral("m4a") ? QStringLiteral("ipod") : QStringLiteral("mp3"), parser.value(output)});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return fail(Nothing, QStringLiteral("ffmpeg gagal memotong rekaman."));
    return Done;
}
