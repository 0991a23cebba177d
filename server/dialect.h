// SPDX-License-Identifier: Apache-2.0
#ifndef NUVSERVER_DIALECT_H
#define NUVSERVER_DIALECT_H

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/*
 * The two databases the engine runs on. SQLite keeps everything in one file
 * next to the server; PostgreSQL lets instances on several machines share one
 * database. The commands use SQL that both understand; what differs (opening
 * a connection, table definitions,
 * backups) is decided here.
 */
namespace nuvserver {

enum class Backend { SQLite, PostgreSQL };

struct DatabaseLocation
{
    Backend backend = Backend::SQLite;
    QString filePath; // SQLite
    // PostgreSQL
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString name;
    QString connectOptions; // libpq keywords, "sslmode=require;connect_timeout=5"

    // A file path, or "postgresql://user:password@host:port/database?key=value&..."
    // (also "postgres://"; the query items become libpq connection options).
    // Any other text with "://" is an error, not a file name.
    static DatabaseLocation parse(const QString &text, QString *error);
    // The location for messages and logs: never the password.
    QString describe() const;
};

bool isPostgres(const QSqlDatabase &db);

// Opens a connection named `connectionName` and sets it up for the engine:
// write-ahead logging, foreign keys and the busy timeout on SQLite; the lock
// timeout on PostgreSQL.
QSqlDatabase openDatabase(const DatabaseLocation &location, const QString &connectionName,
                          int busyTimeoutMs, QString *error);

// Bounds every later statement on `db` to `timeoutMs` (0: unbounded): a
// statement running longer is stopped and fails (see isStatementTimeout).
// PostgreSQL has statement_timeout; SQLite has no time-out of its own, so a
// progress handler on the driver's handle stops the statement, measured
// from the start of each statement run() or execPlain() sends. Set after the
// migrations, which may be long.
void limitStatementTime(QSqlDatabase &db, int timeoutMs);
bool isStatementTimeout(const QSqlError &error);
// Whether a statement waited for a lock longer than the busy timeout.
bool isLockTimeout(const QSqlError &error);

// `sql` with each `?` outside quotes replaced by the next of `values` as a
// literal. For PostgreSQL: Qt's driver would PREPARE, EXECUTE and
// DEALLOCATE every statement, three round trips where one does. Values go
// in as quoted literals, which take their type from where they stand, as
// the parameters of a prepared statement do; a null QString is '', an
// invalid QVariant NULL, a QByteArray a bytea literal.
QString withLiterals(const QSqlDatabase &db, const QString &sql, const QVariantList &values);

// A table or index definition written for SQLite, in the database's own
// dialect (64-bit integers, generated keys, byte arrays).
QString tableDefinition(const QSqlDatabase &db, const QString &sqliteDefinition);

// A scalar subquery joining `column` of the rows of `fromWhere` ("FROM t
// WHERE ...") with commas, in the order of `orderBy`; NULL without rows.
QString commaJoined(const QSqlDatabase &db, const QString &column, const QString &fromWhere,
                    const QString &orderBy);

// Backups: a consistent copy of the whole database in one file at `path`.
// SQLite writes a database file; for PostgreSQL, pg_dump writes an archive
// in its custom format (restore it with pg_restore). `location` is where
// the connection went. Throws a Failure and leaves no file when it fails.
void writeBackup(const QSqlDatabase &db, const DatabaseLocation &location, const QString &path);
// The file-name suffix of those backups: ".sqlite" or ".dump".
QString backupSuffix(const QSqlDatabase &db);

// "SQLite 3.40.1", "PostgreSQL 15.18"
QString databaseProduct(const QSqlDatabase &db);

// Whether an error text of the driver reports a violated constraint.
bool isForeignKeyViolation(const QString &errorText);
bool isUniqueViolation(const QString &errorText);

} // namespace nuvserver

#endif // NUVSERVER_DIALECT_H
