/*
 * Runs one SQL statement at a time on a TAppDB connection. setSQL closes any open result and
 * stores the text. ExecSQL and Open both go through run, which closes first, connects if needed,
 * executes forward-only, and either returns the query or hands its error to the connection. Open
 * keeps the result, a copy of its field list and whether a first row came; Next then walks the
 * rows.
 */
#include "database/TFIBDataQuery.h"

#include "database/DatabaseError.h"
#include "database/TAppDB.h"

#include <QSqlError>

TFIBDataQuery::TFIBDataQuery(TAppDB &connection)
    : m_connection(&connection)
{
}

void TFIBDataQuery::setSQL(const QString &text)
{
    Close();
    m_sql = text;
}

int TFIBDataQuery::ExecSQL()
{
    return run().numRowsAffected();
}

void TFIBDataQuery::Open()
{
    m_result = run();
    m_fields = m_result->record();
    // With no rows Eof is true at once, so a while (!Eof()) loop runs zero times.
    m_eof = !m_result->next();
}

void TFIBDataQuery::Close()
{
    m_result.reset();
    m_fields = QSqlRecord();
    m_eof = true;
}

void TFIBDataQuery::Next()
{
    // Next after the end does nothing, so the result is never read past its last row.
    if (!m_eof)
        m_eof = !m_result->next();
}

QSqlQuery TFIBDataQuery::run()
{
    // Closing first means a run that fails leaves the query closed, with Eof true.
    Close();
    if (!m_connection)
        throw DatabaseError(QStringLiteral("The query has no connection"), 0);
    TAppDB &connection = *m_connection;
    connection.ensureConnected();
    QSqlError error;
    {
        QSqlQuery query(connection.Connection());
        query.setForwardOnly(true);
        if (query.exec(m_sql))
            return query;
        error = query.lastError();
    }
    // The failed query is gone before a fatal error closes the connection.
    connection.raiseError(error);
}

QVariant TFIBDataQuery::value(int index) const
{
    if (!m_result)
        throw DatabaseError(QStringLiteral("The query is not open"), 0);
    if (index < 0 || index >= m_fields.count())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(index), 0);
    return m_eof ? QVariant() : m_result->value(index);
}

int TFIBDataQuery::fieldIndex(const QString &name) const
{
    const int index = m_fields.indexOf(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name), 0);
    return index;
}

QString TFIBDataQuery::FieldAsString(int index) const
{
    return value(index).toString();
}

int TFIBDataQuery::FieldAsInteger(int index) const
{
    return value(index).toInt();
}

QString TFIBDataQuery::FieldByNameAsString(const QString &name) const
{
    return FieldAsString(fieldIndex(name));
}

int TFIBDataQuery::FieldByNameAsInteger(const QString &name) const
{
    return FieldAsInteger(fieldIndex(name));
}
