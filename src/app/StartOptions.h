#pragma once

#include <QString>
#include <QStringList>

// The program's command line: --help, --version and --config-dir. Read before
// the application object exists, so that help and version answer without a
// display.
class StartOptions
{
public:
    // `arguments` as main() received them, the program's name first.
    explicit StartOptions(const QStringList &arguments);
    static QStringList fromArgv(int argc, char **argv);

    // True when the program ends at once: help or version asked, or bad usage.
    bool ends() const { return m_ends; }
    // 0 after help or version, 2 after bad usage.
    int exitCode() const { return m_exitCode; }
    // What goes to standard output (help, version) and standard error (complaints).
    const QString &output() const { return m_output; }
    const QString &errors() const { return m_errors; }
    // The folder named by --config-dir; empty when none was.
    const QString &configDir() const { return m_configDir; }

    // Writes the output and errors to their streams; returns the exit code.
    int finish() const;

private:
    // Bad usage: the complaint, then the usage when given.
    void fail(const QString &complaint, const QString &usage = QString());

    bool m_ends = false;
    int m_exitCode = 0;
    QString m_output;
    QString m_errors;
    QString m_configDir;
};
