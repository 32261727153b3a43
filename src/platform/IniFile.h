#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// Raised when a value cannot be written; the message names the file.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &fileName);
};

// An INI profile file with the semantics the settings were designed for:
// section and key names compare case-insensitively, a missing file, section or
// key reads as the default, "0x" introduces hex, a malformed number reads as
// the default, and every write goes to the file at once. Lines the class does
// not understand (comments, blank lines, junk) are kept byte for byte.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool sectionExists(const QString &section) const;

    // One key to write, for writeBatch().
    struct Entry
    {
        QString section;
        QString key;
        QString value;
    };

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    // Applies every entry in order, with the same rules as writeString, then
    // replaces the file once: readers see all the keys or none, and a refused
    // file raises IniWriteError before any key reached it.
    void writeBatch(const QList<Entry> &entries);

    // Writes already reached the file; kept so writers can say they are done.
    void updateFile() const {}

    // "0x1F" → 31, "-5" → -5; false for anything that is not a 32-bit integer.
    static bool parseInteger(const QString &text, int *value);

private:
    struct Line
    {
        QByteArray raw;     // without the line break
        QByteArray eol;     // "\n", "\r\n" or empty for the last line
    };

    QList<Line> load() const;
    void store(const QList<Line> &lines) const;
    void apply(QList<Line> &lines, const Entry &entry) const;
    int findSection(const QList<Line> &lines, const QString &section) const;
    int findKey(const QList<Line> &lines, int sectionLine, const QString &key, QByteArray *value) const;

    QString m_fileName;
};
