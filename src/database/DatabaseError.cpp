#include "database/DatabaseError.h"

#include <QSqlError>

DatabaseError::DatabaseError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
{
}

DatabaseError::DatabaseError(const QSqlError &error)
    : DatabaseError(messageOf(error), codeOf(error))
{
}

bool DatabaseError::isFatalCode(int code)
{
    switch (code) {
    case 1053: // server shutdown in progress
    case 2002: // the client library's answer to a refused TCP connection
    case 2003: // cannot connect
    case 2006: // server has gone away
    case 2013: // connection lost during a query
        return true;
    default:
        return false;
    }
}

int DatabaseError::codeOf(const QSqlError &error)
{
    return error.nativeErrorCode().toInt();
}

QString DatabaseError::messageOf(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}
