/*
 * Tests how StartOptions turns an argument list, with the program path first, into five results.
 * These are whether the program ends at once, its exit code, the settings folder, and the text for
 * standard output and standard error. parse_data lists the cases with %T in place of a temporary
 * folder, and parse substitutes the real path before comparing. versionWordings checks that the
 * --version output, the release text and the splash text all come from one four-part
 * ProgramVersion number.
 */
#include "app/ProgramVersion.h"
#include "app/StartOptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The command line: what ends the program at once, with which code and words,
// and the settings folder it names.
class TestStartOptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // An empty regular file gives the "file, not folder" row a path that exists but is not a
        // directory.
        QFile file(m_dir.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void parse_data()
    {
        // %T stands for a temporary folder that exists.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("configDir");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        // Error rows expect their message, a blank line, and then this usage line.
        const QString usage = "Pemakaian: airvault [opsi]";
        QTest::newRow("nothing") << QStringList() << false << 0 << "" << "" << "";
        QTest::newRow("--help") << QStringList{"--help"} << true << 0 << "" << usage << "";
        QTest::newRow("-h") << QStringList{"-h"} << true << 0 << "" << "--config-dir <folder>" << "";
        QTest::newRow("--version") << QStringList{"--version"} << true << 0 << "" << "airvault 2.0." << "";
        QTest::newRow("config dir") << QStringList{"--config-dir", "%T"} << false << 0 << "%T" << "" << "";
        QTest::newRow("config dir joined") << QStringList{"--config-dir=%T"} << false << 0 << "%T" << "" << "";
        // The unknown option is named without its leading dashes and ends the program with code 2.
        QTest::newRow("unknown option") << QStringList{"--record-now"} << true << 2 << ""
                                        << "" << "airvault: Opsi tidak dikenal: record-now\n\n" + usage;
        QTest::newRow("no folder given") << QStringList{"--config-dir"} << true << 2 << ""
                                         << "" << "airvault: Opsi --config-dir memerlukan nama folder.\n\n" + usage;
        QTest::newRow("argument") << QStringList{"rekam.mp3"} << true << 2 << ""
                                  << "" << "airvault: Argumen tidak dikenal: rekam.mp3\n\n" + usage;
        // configDir still holds the named path even when the folder check ends the program.
        QTest::newRow("missing folder") << QStringList{"--config-dir", "%T/none"} << true << 2 << "%T/none"
                                        << "" << "airvault: Folder pengaturan %T/none tidak ada.\n";
        QTest::newRow("file, not folder") << QStringList{"--config-dir", "%T/plain"} << true << 2 << "%T/plain"
                                          << "" << "airvault: %T/plain bukan sebuah folder.\n";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ends);
        QFETCH(int, exitCode);
        QFETCH(QString, configDir);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        arguments.replaceInStrings("%T", m_dir.path());
        // StartOptions takes the whole list, argv[0] included, so the program path goes in front.
        arguments.prepend("/usr/bin/airvault");
        const StartOptions options(arguments);
        QCOMPARE(options.ends(), ends);
        QCOMPARE(options.exitCode(), exitCode);
        // The expected folder gets the same substitution in place before it is compared.
        QCOMPARE(options.configDir(), configDir.replace("%T", m_dir.path()));
        // Help text and usage are checked by their start; the version by its shape below.
        QVERIFY2(output.isEmpty() ? options.output().isEmpty() : options.output().contains(output),
                 qPrintable(options.output()));
        errors.replace("%T", m_dir.path());
        // Errors are matched by their start, and output by containment, so text after the checked
        // part may vary.
        QVERIFY2(errors.isEmpty() ? options.errors().isEmpty() : options.errors().startsWith(errors),
                 qPrintable(options.errors()));
    }

    // One number, four parts, worded three ways.
    void versionWordings()
    {
        // The version must have exactly four dot-separated parts. The release text uses all four,
        // while the splash text leaves out the third.
        const QStringList parts = ProgramVersion::number().split('.');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(StartOptions({"airvault", "--version"}).output(), "airvault " + ProgramVersion::number() + "\n");
        QCOMPARE(ProgramVersion::releaseText(),
                 QString("%1.%2 Release %3 Build %4").arg(parts[0], parts[1], parts[2], parts[3]));
        QCOMPARE(ProgramVersion::splashText(), QString("Versi %1.%2 Build %3").arg(parts[0], parts[1], parts[3]));
    }
};

QTEST_GUILESS_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
