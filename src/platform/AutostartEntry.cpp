/*
 * Builds, writes and deletes a desktop entry in an autostart folder that launches a given
 * executable at login. The folder and path are fixed at construction. fileName() joins the folder
 * with the fixed Name, and contents() renders the entry text, passing the path through
 * execValue(). create() and remove() write or delete that file and report failures through an
 * optional error string via fail().
 */
#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Characters that make an Exec argument need quotes.
const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Characters that need a backslash inside the quotes.
const QString EscapedInQuotes = QStringLiteral("\"`$\\");

// Escapes of a string value, applied after the Exec quoting.
QString stringValue(const QString &text)
{
    // Backslash, newline, tab and carriage return each become a two-character escape. This runs
    // after the Exec quoting, so any backslash added there is doubled again.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Sets the message only when the caller passed an error pointer, and always returns false so
// callers can return its result directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

const QString AutostartEntry::Name = QStringLiteral("ORX Airvault");

AutostartEntry::AutostartEntry(QString autostartFolder, QString executablePath)
    : m_folder(std::move(autostartFolder))
    , m_executablePath(std::move(executablePath))
{
}

QString AutostartEntry::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules ignore a relative value.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString AutostartEntry::execValue(const QString &executablePath)
{
    QString argument;
    // A single reserved character quotes the whole path. For example, /opt/my app/run$ becomes
    // "/opt/my app/run\$", and stringValue() then turns the backslash into two.
    const bool quoted = std::any_of(executablePath.begin(), executablePath.end(),
                                    [](QChar c) { return Reserved.contains(c); });
    for (const QChar c : executablePath) {
        if (quoted && EscapedInQuotes.contains(c))
            argument += QLatin1Char('\\');
        argument += c;
        // '%' is doubled whether or not the path is quoted.
        if (c == QLatin1Char('%'))
            argument += c;
    }
    if (quoted)
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    return stringValue(argument);
}

QString AutostartEntry::fileName() const
{
    return m_folder + QLatin1Char('/') + Name + QStringLiteral(".desktop");
}

QByteArray AutostartEntry::contents() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Perekam siaran Airvault\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(Name, execValue(m_executablePath))
        .toUtf8();
}

bool AutostartEntry::exists() const
{
    return QFile::exists(fileName());
}

bool AutostartEntry::create(QString *error) const
{
    if (!QDir().mkpath(m_folder))
        return fail(error, QStringLiteral("Folder %1 tidak dapat dibuat.").arg(m_folder));
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry
    // unchanged.
    QSaveFile file(fileName());
    const QByteArray data = contents();
    // A short write counts as a failure just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(error, QStringLiteral("%1 tidak dapat ditulis: %2").arg(fileName(), file.errorString()));
    return true;
}

bool AutostartEntry::remove(QString *error) const
{
    QFile file(fileName());
    // A missing file counts as removed, so removing twice succeeds.
    if (!file.exists() || file.remove())
        return true;
    return fail(error, QStringLiteral("%1 tidak dapat dihapus: %2").arg(fileName(), file.errorString()));
}
