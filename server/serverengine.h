// SPDX-License-Identifier: Apache-2.0
#ifndef NUVSERVER_SERVERENGINE_H
#define NUVSERVER_SERVERENGINE_H

#include "nuvmqclassifymessage.h"
#include "requestcounters.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThread;

/*
 * The reference document server: one request message in, one reply message
 * out, over an SQLite or a PostgreSQL database. docs/server.md describes the
 * model, every command and its record layouts.
 */
namespace nuvserver {

struct EngineOptions
{
    // An SQLite file (created on first open) or a PostgreSQL database as
    // "postgresql://user:password@host:port/database?sslmode=require".
    QString database;
    QString backupDirectory; // "CFDOBACKUP" writes here; empty = not configured
    QStringList fileSystemRoots; // "CFFSLIST"/"CFFSCHECK" stay inside these
    QString mailCommand; // empty = "CFTESTMAIL" answers "not configured"
    QString ldapUrl; // empty = "CFLDAPCOMMAND" answers "not configured"
    QString webUrl; // empty = "CFWEBCOMMAND" answers "not configured" (but PING)
    QString scanInputDirectory; // one subdirectory per scan-input process
    QStringList extraPlugins; // announced at login after the built-in ones
    int pbkdf2Iterations = 100000; // for new password hashes
    int minPasswordLength = 8;
    int busyTimeoutMs = 10000; // how long a request waits for another writer
    int sessionTimeoutMinutes = 480; // idle time after which a session ends; 0 = never
    int mailTimeoutSeconds = 30;
    // What one request may ask for; beyond it the request is refused with
    // a text naming the limit and its variable (docs/security.md).
    int maxListEntries = 10000; // entries of each list in a request
    qint64 maxRequestBytes = 64 << 20; // the whole request, payloads included
    // fromEnvironment() takes a quarter of these two for a PostgreSQL database.
    int maxIds = 200; // distinct documents (or other ids) one command touches
    int maxRecords = 200; // dataList entries of a command that changes data
    qint64 maxReplyBytes = 64 << 20;
    int statementTimeoutMs = 10000; // one database statement; 0 = unbounded
    // Failed logins: each makes the account and the sending connection wait
    // longer before the next attempt (doubling from loginDelayMs up to
    // loginMaxDelayMs); loginLockFailures in a row lock the account for
    // loginLockMinutes. 0 failures = never lock.
    int loginDelayMs = 1000;
    int loginMaxDelayMs = 60000;
    int loginLockFailures = 10;
    int loginLockMinutes = 15;
    // When both are set and the database has no user yet, open() creates
    // this administrator (lets an embedded host start from nothing).
    QString initialAdminUser;
    QString initialAdminPassword;

    // The options from the NUV_SERVER_* environment variables (see
    // docs/server.md), with `database` as given.
    static EngineOptions fromEnvironment(const QString &database);
};

// Where a request comes from. `connection` names the broker connection that
// sent it, as the broker stamped it (a sender cannot choose it); it is empty
// for a caller in the same process. A login binds its session to the token
// and to that connection, and only requests from that connection use it.
struct Origin
{
    QString token;
    QString connection;
};

class Context;
struct CommandEntry;
struct RequestStart;

/*
 * One engine owns one database connection. It may be used from one thread at
 * a time; when a call arrives on another thread than the previous one, the
 * engine reopens its connection there (Qt SQL connections belong to the
 * thread that made them). Several engines, in one process or several, may
 * share one database: every request runs in its own transaction; a write
 * holds the database's write lock and waits up to `busyTimeoutMs` for
 * another writer, a read runs in a snapshot beside them (docs/server.md,
 * "Concurrency"). An engine keeps no state outside itself and its
 * connection, so one process may run several.
 */
class ServerEngine
{
public:
    explicit ServerEngine(EngineOptions options);
    ~ServerEngine();
    ServerEngine(const ServerEngine &) = delete;
    ServerEngine &operator=(const ServerEngine &) = delete;

    // Opens or creates the database and migrates its schema.
    bool open(QString *error);
    // One request in, one reply out. `sessionToken` identifies the caller's
    // connection: a login binds the user to it, and every later command of
    // that token runs as that user.
    nuvMQClassifyMessage handle(const nuvMQClassifyMessage &request, const QString &sessionToken);
    // The same, with at most one effect per `requestKey` (a broker request
    // that may be delivered again after a server died before acknowledging
    // it): the reply is recorded in the request's own transaction, and a
    // request whose key is already recorded gets that reply back without
    // running again (`replayed` says so). Requests that changed nothing
    // (reads, failures that rolled back) are not recorded: running them
    // again repeats no effect. An empty key is the plain handle().
    nuvMQClassifyMessage handle(const nuvMQClassifyMessage &request, const QString &sessionToken,
                                const QString &requestKey, bool *replayed = nullptr);
    // The same for a request whose sending connection is known.
    nuvMQClassifyMessage handle(const nuvMQClassifyMessage &request, const Origin &origin,
                                const QString &requestKey, bool *replayed = nullptr);
    // The login the last handle() ran as (after a login: the new session's
    // user); empty when the caller was not logged in. For the daemon's log,
    // which must name who acted, not who the request claims to be.
    QString lastCaller() const { return callerLogin; }
    // What the statements of the last handle() did (its round trips to the
    // database, for the measurements).
    RequestCounters lastRequestCounters() const { return counters; }
    // Removes records of processed requests older than `hours` (a broker
    // never delivers a request again after its callers have given up).
    void forgetProcessedRequests(int hours);
    // Forgets the session of a connection that has gone away (the same as
    // "CFCLOSESESSION", without a reply).
    void endSession(const QString &sessionToken);
    // Ends every session bound to a broker connection that has closed.
    void endConnection(const QString &connection);
    // Ends the sessions idle for longer than the session time-out (they
    // would be refused at their next request anyway, but until then they
    // would still count as logged in).
    void endIdleSessions();

    // Creates the database if needed and its first administrator (fails if
    // any user exists).
    static bool initialiseDatabase(const EngineOptions &options, const QString &adminUser,
                                   const QString &adminPassword, const QString &fullName,
                                   QString *error);
    // Every command word the engine handles, sorted.
    static QStringList commandWords();

private:
    // The steps of handle(), in their order.
    struct Pass;
    std::optional<nuvMQClassifyMessage> screen(const nuvMQClassifyMessage &request,
                                               const CommandEntry **entry);
    // How a run of a request lost to a concurrent write, if it did; it then
    // changed nothing and may run again.
    enum class Race { None, Conflict, Duplicate };
    // One run of the request in `kind` of transaction.
    nuvMQClassifyMessage attemptRequest(const nuvMQClassifyMessage &request, const Origin &origin,
                                        const CommandEntry &entry, Transaction::Kind kind,
                                        const QString &key, bool duplicateMayBeRace, bool *replayed,
                                        Race *race);
    static void backOff(int attempt);
    // Whether the last failed statement of the request in hand lost to a
    // concurrent one (a duplicate key counts only while it may have).
    Race raceLost(bool duplicateMayBeRace) const;
    // Starts the transaction and reads what the request needs first.
    std::optional<RequestStart> beginRequest(std::optional<Transaction> &transaction,
                                             Transaction::Kind kind, const QString &token,
                                             const QString &requestKey);
    void admit(Pass &pass);
    void runCommand(Pass &pass);
    // Commits the request's work with the record of its reply, or rolls
    // back what a failure leaves.
    bool commit(Pass &pass, Transaction &transaction);
    void runLateWork(Pass &pass);

    bool ensureConnection(QString *error);
    void closeConnection();
    // The statement that records the reply of a keyed request.
    static QString recordReplySql();
    static QVariantList recordReplyValues(const QString &requestKey,
                                          const nuvMQClassifyMessage &reply);
    // Removes the sessions matching `condition`, an SQL condition with one
    // placeholder for `value`.
    void removeSessions(const QString &condition, const QString &value);

    EngineOptions engineOptions;
    QString connectionName;
    QSqlDatabase db;
    QThread *connectionThread = nullptr;
    bool opened = false;
    QString callerLogin;
    // What the statements of the request in hand did; the connection's
    // statements count themselves here (sqlconnectionstate.h).
    RequestCounters counters;
};

} // namespace nuvserver

#endif // NUVSERVER_SERVERENGINE_H
