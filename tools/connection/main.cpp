// Writes keys of section "Connection" of a config.ini the way the program
// does: the same key table, a new key appended to its section. Used by the
// set-up scripts, so they never spell a key of their own.
//
//   airvault-connection CONFIG KEY=VALUE...
#include "database/ConnectionSettings.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: airvault-connection CONFIG KEY=VALUE...\nkeys: %s\n",
                     qPrintable(ConnectionSettings::keys().join(QLatin1Char(' '))));
        return 2;
    }
    try {
        for (const QString &pair : args.mid(1)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 1 || !ConnectionSettings::write(args.first(), pair.left(eq), pair.mid(eq + 1))) {
                std::fprintf(stderr, "airvault-connection: not a key of section Connection: %s\n", qPrintable(pair));
                return 2;
            }
        }
    } catch (const IniWriteError &e) {
        std::fprintf(stderr, "airvault-connection: %s\n", e.what());
        return 1;
    }
    return 0;
}
