/*
 * Parses the command line once, in the constructor, and stores the outcome: end with the help
 * text, end with the version line, end with a complaint and exit code 2, or carry on with an
 * optional config folder. Nothing is printed while parsing; finish() later writes the stored
 * output to stdout and the errors to stderr and returns the exit code. The checks run in a fixed
 * order (parse failure, stray arguments, help, version, then the folder), so the first one that
 * applies decides.
 */
#include "StartOptions.h"

#include "app/ProgramVersion.h"
#include "app/SettingsFolder.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

const QString ProgramName = QStringLiteral("airvault");

// Qt's own help text is in English; ours is in the operator's language.
QString helpText(const QList<QCommandLineOption> &options)
{
    // Each option gets one line. Its names take one dash when a single letter and two otherwise,
    // and "<valueName>" is added when it takes a value. The result is left-aligned in a 24-wide
    // column before the description, e.g. "-h, --help" followed by its text.
    QString text = QStringLiteral("Pemakaian: %1 [opsi]\n"
                                  "Perekam siaran: merekam hingga empat masukan kartu suara menjadi berkas MP3 "
                                  "atau AAC per jam.\n\nOpsi:\n")
                       .arg(ProgramName);
    for (const QCommandLineOption &option : options) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            left += QStringLiteral(" <%1>").arg(option.valueName());
        text += QStringLiteral("  %1  %2\n").arg(left, -24).arg(option.description());
    }
    return text;
}

} // namespace

StartOptions::StartOptions(const QStringList &arguments)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Menampilkan bantuan ini lalu keluar."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Menampilkan versi program lalu keluar."));
    const QCommandLineOption configDir(QStringLiteral("config-dir"),
                                       QStringLiteral("Memakai config.ini dan schedules.ini dari folder ini."),
                                       QStringLiteral("folder"));
    const QList<QCommandLineOption> options{help, version, configDir};
    QCommandLineParser parser;
    parser.addOptions(options);

    // A failed parse with no unknown option names is reported as --config-dir missing its folder,
    // the only option here that takes a value.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        fail(unknown.isEmpty() ? QStringLiteral("Opsi --config-dir memerlukan nama folder.")
                               : QStringLiteral("Opsi tidak dikenal: %1").arg(unknown.join(QStringLiteral(", "))),
             helpText(options));
        return;
    }
    // parse() treats the first argument as the program name and leaves it out of
    // positionalArguments(), so anything listed here was typed by the user.
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("Argumen tidak dikenal: %1").arg(parser.positionalArguments().join(QLatin1Char(' '))),
             helpText(options));
        return;
    }
    // Help is checked before version, so "-h -v" prints only the help text; both exit with 0
    // because m_exitCode keeps its default.
    if (parser.isSet(help)) {
        m_ends = true;
        m_output = helpText(options);
        return;
    }
    if (parser.isSet(version)) {
        m_ends = true;
        m_output = ProgramName + QLatin1Char(' ') + ProgramVersion::number() + QLatin1Char('\n');
        return;
    }
    // The folder is kept in m_configDir even when SettingsFolder::problem rejects it; the
    // rejection becomes a failure without the usage text.
    if (parser.isSet(configDir)) {
        m_configDir = parser.value(configDir);
        const QString problem = SettingsFolder::problem(m_configDir);
        if (!problem.isEmpty())
            fail(problem);
    }
}

// argv[0] is kept so that the constructor's parser finds the program name in first place.
QStringList StartOptions::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Replaces any earlier error text: "airvault: <complaint>", then a blank line and the usage when
// one is given.
void StartOptions::fail(const QString &complaint, const QString &usage)
{
    m_ends = true;
    m_exitCode = 2;
    m_errors = ProgramName + QStringLiteral(": ") + complaint + QLatin1Char('\n');
    if (!usage.isEmpty())
        m_errors += QLatin1Char('\n') + usage;
}

// Both streams are written each time; an empty string prints nothing.
int StartOptions::finish() const
{
    std::fputs(m_output.toLocal8Bit().constData(), stdout);
    std::fputs(m_errors.toLocal8Bit().constData(), stderr);
    return m_exitCode;
}
