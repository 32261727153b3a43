/*
 * Reads and writes section Connection through one table that pairs each key name with a pointer to
 * a ConnectionSettings member. load() walks that table and uses std::visit to pick a reader by the
 * member's type. keys() lists the names in table order, keyName() maps any spelling to the
 * table's, and write() refuses names that are not in the table.
 */
#include "database/ConnectionSettings.h"

#include "platform/IniFile.h"

#include <variant>

const QString ConnectionSettings::Section = QStringLiteral("Connection");

namespace {

using Field = std::variant<QString ConnectionSettings::*, int ConnectionSettings::*, bool ConnectionSettings::*>;

struct Key
{
    const char *name;
    Field field;
};

// Table order is the order load() reads keys and keys() returns them.
const Key Keys[] = {
    {"Server", &ConnectionSettings::Server},
    {"Database", &ConnectionSettings::Database},
    {"Protocol", &ConnectionSettings::Protocol},
    {"Port", &ConnectionSettings::Port},
    {"UserName", &ConnectionSettings::UserName},
    {"Password", &ConnectionSettings::Password},
    {"DefaultSortType", &ConnectionSettings::DefaultSortType},
    {"DisconnectedMode", &ConnectionSettings::DisconnectedMode},
    {"EnableBCD", &ConnectionSettings::EnableBCD},
    {"EnableFMTBCD", &ConnectionSettings::EnableFMTBCD},
    {"LocalFailover", &ConnectionSettings::LocalFailover},
    {"Pooling", &ConnectionSettings::Pooling},
    {"PoolingConnectionLifetime", &ConnectionSettings::PoolingConnectionLifetime},
    {"PoolingMaxPoolSize", &ConnectionSettings::PoolingMaxPoolSize},
    {"PoolingMinPoolSize", &ConnectionSettings::PoolingMinPoolSize},
    {"PoolingValidate", &ConnectionSettings::PoolingValidate},
};

// This section has always taken "$" for hex as well as "0x".
int readInteger(const IniFile &ini, const QString &key, int defaultValue)
{
    // "$1F" is rewritten to "0x1F" and reads as 31; a missing or unreadable value returns
    // `defaultValue`.
    QString text = ini.readString(ConnectionSettings::Section, key, QString()).trimmed();
    if (text.startsWith(QLatin1Char('$')))
        text.replace(0, 1, QStringLiteral("0x"));
    int value = 0;
    return IniFile::parseInteger(text, &value) ? value : defaultValue;
}

} // namespace

ConnectionSettings ConnectionSettings::load(const QString &configFile)
{
    const IniFile ini(configFile);
    ConnectionSettings s;
    for (const Key &k : Keys) {
        const QString key = QLatin1String(k.name);
        std::visit(
            [&](auto member) {
                // `value` starts out as the struct's default, which serves as the fallback for a
                // missing key.
                auto &value = s.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, QString>)
                    value = ini.readString(Section, key, value);
                else if constexpr (std::is_same_v<T, int>)
                    value = readInteger(ini, key, value);
                else
                    value = readInteger(ini, key, value ? 1 : 0) != 0;
            },
            k.field);
    }
    return s;
}

QStringList ConnectionSettings::keys()
{
    QStringList names;
    for (const Key &k : Keys)
        names << QLatin1String(k.name);
    return names;
}

QString ConnectionSettings::keyName(const QString &key)
{
    for (const Key &k : Keys) {
        // Matching ignores case, so "server" finds "Server"; the table's spelling is the one
        // written to the file.
        if (key.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return QLatin1String(k.name);
    }
    return {};
}

bool ConnectionSettings::write(const QString &configFile, const QString &key, const QString &value)
{
    const QString name = keyName(key);
    if (name.isEmpty())
        return false;
    // The write may throw IniWriteError; a true return only means the key was known.
    IniFile(configFile).writeString(Section, name, value);
    return true;
}
