#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

    // One key's new value, for writeEntries().
    struct Entry
    {
        QString section;
        QString key;
        QString value;
    };
    static Entry entry(const QString &section, const QString &key, int value)
    {
        return {section, key, QString::number(value)};
    }

    // Every key in one replacement of the file: it holds all of them or, when
    // the write is refused, none.
    void writeEntries(const QList<Entry> &entries);
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // A whole number from `minimum` to `maximum`. Missing or empty, it reads as
    // `defaultValue`; anything else outside that reads as `defaultValue` too,
    // with a line for the activity log in `complaints`.
    int readRanged(const QString &section, const QString &key, int defaultValue, int minimum, int maximum,
                   QStringList *complaints) const;

    // "0x1F" → 31, "-5" → -5; false for anything that is not a 32-bit integer.
    static bool parseInteger(const QString &text, int *value);

private:
    struct Line
    {
        QByteArray raw;     // without the line break
        QByteArray eol;     // "\n", "\r\n" or empty for the last line
    };

    QList<Line> load() const;
    int findSection(const QList<Line> &lines, const QString &section) const;
    int findKey(const QList<Line> &lines, int sectionLine, const QString &key, QByteArray *value) const;
    void setValue(QList<Line> &lines, const QString &section, const QString &key, const QString &value) const;
    void store(const QList<Line> &lines) const;

    QString m_fileName;
};
