/*
 * Reads and edits an INI file as a list of raw lines, each with its own line ending, so lines that
 * are not touched are written back unchanged. Every read loads the file again and searches it, and
 * only the file name is kept between calls. Every write loads the file, changes the lines in
 * memory through setValue(), and has store() replace the whole file through QSaveFile.
 * parseInteger() accepts decimal text or "0x" hex, and both must fit in 32 bits.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// "[Name]" → "Name"; empty when the line is no section header.
bool sectionName(const QByteArray &raw, QByteArray *name)
{
    const QByteArray t = raw.trimmed();
    // Text after the closing bracket is ignored. For example, "[Main] ; note" gives "Main", and
    // "[]" gives an empty name that still counts as a header.
    if (t.size() < 2 || t.front() != '[')
        return false;
    const int close = t.indexOf(']');
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool sameName(const QByteArray &utf8, const QString &name)
{
    // The name is decoded as UTF-8 and compared without case, so "PORT" matches "port".
    return QString::fromUtf8(utf8).compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

IniWriteError::IniWriteError(const QString &fileName)
    : std::runtime_error(QStringLiteral("Tidak dapat menulis ke %1").arg(fileName).toStdString())
{
}

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QList<IniFile::Line> IniFile::load() const
{
    QList<Line> lines;
    QFile file(m_fileName);
    // A missing or unreadable file gives no lines. Reads then return their defaults, and a write
    // builds the content from nothing.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray data = file.readAll();
    qsizetype start = 0;
    // A final "\n" produces no empty last line. For example, "a\r\nb" gives {"a","\r\n"} and
    // {"b",""}.
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.raw = data.mid(start);
            start = data.size();
        } else {
            line.raw = data.mid(start, nl - start);
            line.eol = "\n";
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.eol = "\r\n";
            }
            start = nl + 1;
        }
        lines.append(line);
    }
    return lines;
}

int IniFile::findSection(const QList<Line> &lines, const QString &section) const
{
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray name;
        // The first matching header wins, and later headers with the same name are never searched.
        if (sectionName(lines[i].raw, &name) && sameName(name, section))
            return i;
    }
    return -1;
}

int IniFile::findKey(const QList<Line> &lines, int sectionLine, const QString &key, QByteArray *value) const
{
    // The search stops at the next header, so a key is looked for only in its own section.
    for (int i = sectionLine + 1; i < lines.size(); ++i) {
        QByteArray name;
        if (sectionName(lines[i].raw, &name))
            break;
        const QByteArray &raw = lines[i].raw;
        const int eq = raw.indexOf('=');
        // Skips lines with no '=' and lines that start with '='.
        if (eq <= 0)
            continue;
        const QByteArray k = raw.left(eq).trimmed();
        // A key commented out, such as "; port=1", does not match.
        if (k.startsWith(';') || k.startsWith('#'))
            continue;
        if (sameName(k, key)) {
            if (value)
                *value = raw.mid(eq + 1).trimmed();
            return i;
        }
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QList<Line> lines = load();
    const int s = findSection(lines, section);
    QByteArray value;
    if (s < 0 || findKey(lines, s, key, &value) < 0)
        return defaultValue;
    return QString::fromUtf8(value);
}

bool IniFile::parseInteger(const QString &text, int *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    // A bare "0x" is two characters long, so it goes to the decimal branch and is rejected there.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2) {
        // Hex stands for the bit pattern of a 32-bit value, as "0xFFFFFFFF" means -1.
        const qulonglong u = t.mid(2).toULongLong(&ok, 16);
        // Hex above 32 bits is rejected. "0x80000000" is accepted and becomes INT32_MIN.
        ok = ok && u <= 0xFFFFFFFFull;
        v = static_cast<qint32>(static_cast<quint32>(u));
    } else {
        v = t.toLongLong(&ok, 10);
        // Decimal values must already be in range, so "2147483648" is rejected.
        ok = ok && v >= INT32_MIN && v <= INT32_MAX;
    }
    // On failure, *value is left unchanged.
    if (ok)
        *value = static_cast<int>(v);
    return ok;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    // A missing key reads as an empty string, which fails to parse, so the default is returned.
    if (!parseInteger(readString(section, key, QString()), &value))
        return defaultValue;
    return value;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero number reads as true, such as "2" or "0x10". Text that is not a number, such as
    // "true", gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(load(), section) >= 0;
}

void IniFile::setValue(QList<Line> &lines, const QString &section, const QString &key, const QString &value) const
{
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8();
    // A file written by another tool keeps its own line breaks.
    const QByteArray eol = lines.isEmpty() ? QByteArray("\n") : (lines.first().eol.isEmpty() ? QByteArray("\n") : lines.first().eol);

    const int s = findSection(lines, section);
    if (s < 0) {
        // Gives a last line without a line break one, so the new header does not join that line.
        if (!lines.isEmpty() && lines.last().eol.isEmpty())
            lines.last().eol = eol;
        // A new section header uses the caller's spelling of the name.
        lines.append({'[' + section.toUtf8() + ']', eol});
        lines.append({entry, eol});
    } else if (const int k = findKey(lines, s, key, nullptr); k >= 0) {
        // The key keeps the spelling the file gave it.
        const QByteArray &raw = lines[k].raw;
        // Spaces around the '=' are not kept. For example, "Port = 5" set to 7 becomes "Port=7",
        // and the line ending stays.
        lines[k].raw = raw.left(raw.indexOf('=')).trimmed() + '=' + value.toUtf8();
    } else {
        // Append after the last non-blank line of the section, so a blank separator stays.
        int last = s;
        for (int i = s + 1; i < lines.size(); ++i) {
            QByteArray name;
            if (sectionName(lines[i].raw, &name))
                break;
            if (!lines[i].raw.trimmed().isEmpty())
                last = i;
        }
        if (lines[last].eol.isEmpty())
            lines[last].eol = eol;
        lines.insert(last + 1, {entry, eol});
    }
}

void IniFile::store(const QList<Line> &lines) const
{
    QByteArray data;
    for (const Line &line : lines)
        data += line.raw + line.eol;

    // A read-only file stays read-only: replacing it through a rename would hide that.
    const QFileInfo info(m_fileName);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        throw IniWriteError(m_fileName);
    // Replaced whole through a rename or not at all: a direct write that
    // fails halfway would leave the file cut short.
    QSaveFile file(m_fileName);
    // A failed open, a short write or a failed commit throws. Without commit(), QSaveFile throws
    // away its temporary file and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw IniWriteError(m_fileName);
}

void IniFile::writeEntries(const QList<Entry> &entries)
{
    QList<Line> lines = load();
    // All entries change one copy in memory. A later entry for the same section and key overwrites
    // an earlier one before anything is stored.
    for (const Entry &e : entries)
        setValue(lines, e.section, e.key, e.value);
    store(lines);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Each single-value write loads and replaces the whole file.
    writeEntries({{section, key, value}});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int IniFile::readRanged(const QString &section, const QString &key, int defaultValue, int minimum, int maximum,
                        QStringList *complaints) const
{
    // Text that is only whitespace is treated as missing and produces no complaint.
    const QString text = readString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    // For example, with a range of 1 to 10, "0x5" gives 5, while "11" or "abc" gives a complaint
    // and the default.
    if (parseInteger(text, &value) && value >= minimum && value <= maximum)
        return value;
    if (complaints)
        complaints->append(QStringLiteral("Pengaturan [%1] %2=%3 tidak berlaku (harus bilangan %4 sampai %5), dipakai %6")
                               .arg(section, key, text)
                               .arg(minimum)
                               .arg(maximum)
                               .arg(defaultValue));
    return defaultValue;
}
