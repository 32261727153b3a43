#pragma once

#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

class TAppDB;

// One statement at a time on a TAppDB connection: set the text, then execute
// it (rows affected) or open it and walk its rows. A closed connection is
// opened first. Failures throw DatabaseError, fatal ones after the connection
// has reported them.
class TFIBDataQuery
{
public:
    explicit TFIBDataQuery(TAppDB &connection);

    TFIBDataQuery(const TFIBDataQuery &) = delete;
    TFIBDataQuery &operator=(const TFIBDataQuery &) = delete;

    // Closes the query; `text` becomes its only statement.
    void setSQL(const QString &text);
    const QString &SQL() const { return m_sql; }

    // Runs a statement that returns no rows; answers the rows it affected
    // (for an UPDATE, the rows it matched).
    int ExecSQL();

    // Runs a statement that returns rows and stands on the first of them.
    void Open();
    void Close();
    bool Active() const { return m_result.has_value(); }
    bool Eof() const { return m_eof; }
    void Next();

    // Values of the current row; past the last row (or with no rows) they
    // are empty and 0. An unknown field throws.
    QString FieldAsString(int index) const;
    int FieldAsInteger(int index) const;
    QString FieldByNameAsString(const QString &name) const;
    int FieldByNameAsInteger(const QString &name) const;

private:
    QSqlQuery run();
    QVariant value(int index) const;
    int fieldIndex(const QString &name) const;

    QPointer<TAppDB> m_connection;
    QString m_sql;
    std::optional<QSqlQuery> m_result;
    // Taken at Open: the result's rows stay readable after the connection
    // closed, its field list would not.
    QSqlRecord m_fields;
    bool m_eof = true;
};
