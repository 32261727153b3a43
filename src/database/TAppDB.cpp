#include "database/TAppDB.h"

#include "database/DatabaseError.h"
#include "database/TFIBDataQuery.h"

#include <QSqlQuery>

#include <atomic>

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("airvault-db-%1").arg(++count);
}

// CLIENT_FOUND_ROWS: an UPDATE that writes an unchanged value still counts
// its row, so "a row was updated" means "the row is there".
QString connectOptions(int connectSeconds, int readWriteSeconds)
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                          "MYSQL_OPT_WRITE_TIMEOUT=%2;CLIENT_FOUND_ROWS")
        .arg(connectSeconds)
        .arg(readWriteSeconds);
}

} // namespace

TAppDB::TAppDB(QObject *owner)
    : QObject(owner)
    , m_name(uniqueConnectionName())
    , m_connection(QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name))
{
    m_connection.setConnectOptions(connectOptions(DefaultConnectTimeout, DefaultReadWriteTimeout));
}

TAppDB::~TAppDB()
{
    m_connection.close();
    m_connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void TAppDB::LoadConfig()
{
    m_settings = ConnectionSettings::load(m_configFile);
    const Settings &s = m_settings;
    m_connection.setDatabaseName(s.Database);
    m_connection.setUserName(s.UserName);
    m_connection.setPassword(s.Password);
    m_connection.setHostName(s.Server);
    m_connection.setPort(ConnectionSettings::effectivePort(s.Port));
}

bool TAppDB::Connect()
{
    LoadConfig();
    if (isOpen())
        return true;
    const QSqlError error = m_connection.open() ? prepareSession() : m_connection.lastError();
    if (error.type() == QSqlError::NoError)
        return true;
    m_connection.close();
    m_lastConnectError = error;
    const int code = DatabaseError::codeOf(error);
    if (DatabaseError::isFatalCode(code))
        report(code, DatabaseError::messageOf(error));
    // The operator's box runs the event loop, and another caller may have
    // connected meanwhile.
    return isOpen();
}

// Quotes and backslashes in statement texts are escaped the server's default
// way; a server configured to take backslashes literally would store every
// doubled backslash twice, so this session restores the default.
QSqlError TAppDB::prepareSession()
{
    QSqlQuery query(m_connection);
    if (query.exec(QStringLiteral(
            "SET SESSION sql_mode = TRIM(BOTH ',' FROM "
            "REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))")))
        return {};
    return query.lastError();
}

void TAppDB::Disconnect()
{
    if (!isOpen())
        return;
    // Statements run in autocommit mode; this only ends what a caller began.
    m_connection.rollback();
    m_connection.close();
}

std::unique_ptr<TFIBDataQuery> TAppDB::QueryCreateNew()
{
    return std::make_unique<TFIBDataQuery>(*this);
}

void TAppDB::setTimeouts(int connectSeconds, int readWriteSeconds)
{
    m_connection.setConnectOptions(connectOptions(connectSeconds, readWriteSeconds));
}

void TAppDB::ensureConnected()
{
    if (!isOpen() && !Connect())
        throw DatabaseError(m_lastConnectError);
}

void TAppDB::raiseError(const QSqlError &error)
{
    const DatabaseError failure(error);
    if (failure.isFatal()) {
        m_connection.close();
        report(failure.code(), failure.message());
    }
    throw failure;
}

void TAppDB::report(int code, const QString &message)
{
    if (!m_errorBoxOpen && m_errorHandler) {
        m_errorBoxOpen = true;
        m_errorHandler(message);
        return;
    }
    emit logLine(QStringLiteral("MySQL ERROR! kode : %1, %2").arg(QString::number(code), message));
}
