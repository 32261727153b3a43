#pragma once

#include <QString>

#include <stdexcept>

class QSqlError;

// A statement or connection failure, with the server's (or client library's)
// message and its MySQL error number (0 when the failure has none).
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString &message, int code);
    explicit DatabaseError(const QSqlError &error);

    const QString &message() const { return m_message; }
    int code() const { return m_code; }
    // Errors after which the connection is of no further use.
    bool isFatal() const { return isFatalCode(m_code); }

    static bool isFatalCode(int code);
    static int codeOf(const QSqlError &error);
    static QString messageOf(const QSqlError &error);

private:
    QString m_message;
    int m_code;
};
