// SPDX-License-Identifier: Apache-2.0
#include "serverconfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <QMap>

namespace kesp {

namespace {

bool number(const QString &text, int minimum, int *value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum)
        return false;
    *value = parsed;
    return true;
}

} // namespace

bool parseConfig(const QStringList &arguments, const QProcessEnvironment &environment,
                 ServerConfig *config, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves classify requests from an ActiveMQ request queue over STOMP with the "
        "reference server engine. Several instances may share one queue and one database.\n"
        "Broker account, TLS, request queue and heart-beats: NUV_STOMP_* variables or "
        "NUV_STOMP_CONFIG (as for the client transport). Engine settings: NUV_SERVER_*.\n"
        "Signals: SIGUSR1 prints health and counters, SIGTERM/SIGINT stop gracefully."));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Show this text."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version."));
    const QCommandLineOption broker(
        QStringLiteral("broker"),
        QStringLiteral("The broker's STOMP port as HOST:PORT (ssl://HOST:PORT for TLS; "
                       "NUV_KESP_BROKER, default 127.0.0.1:61613)."),
        QStringLiteral("host:port"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The database (NUV_KESP_DATABASE): an SQLite file, created when "
                       "missing, or postgresql://USER[:PASSWORD]@HOST:PORT/NAME to share one "
                       "PostgreSQL database between servers (a password is better given "
                       "through PGPASSWORD or ~/.pgpass, or the variable, than on the "
                       "command line)."),
        QStringLiteral("file|url"));
    const QCommandLineOption prefetch(
        QStringLiteral("prefetch"),
        QStringLiteral("Requests the broker hands this instance ahead (NUV_KESP_PREFETCH, "
                       "default 1: a burst spreads evenly over instances)."),
        QStringLiteral("n"));
    const QCommandLineOption name(
        QStringLiteral("name"),
        QStringLiteral("This instance's name in the log (NUV_KESP_NAME, default host-pid)."),
        QStringLiteral("name"));
    const QCommandLineOption verbose({ QStringLiteral("v"), QStringLiteral("verbose") },
                                     QStringLiteral("Log frame details too."));
    const QCommandLineOption quiet({ QStringLiteral("q"), QStringLiteral("quiet") },
                                   QStringLiteral("Log problems only, no line per request."));
    const QCommandLineOption backoff(
        QStringLiteral("max-backoff-ms"),
        QStringLiteral("Longest pause between reconnection attempts (NUV_KESP_MAX_BACKOFF_MS, "
                       "default 30000)."),
        QStringLiteral("ms"));
    parser.addOptions({ help, version, broker, database, prefetch, name, verbose, quiet, backoff });
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error
            = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }
    config->help = parser.isSet(help);
    config->helpText = parser.helpText();
    config->version = parser.isSet(version);
    if (config->help || config->version)
        return true;

    const auto pick
        = [&](const QCommandLineOption &option, const char *variable, const QString &fallback) {
              if (parser.isSet(option))
                  return parser.value(option);
              const QString fromEnvironment = environment.value(QLatin1String(variable));
              return fromEnvironment.isEmpty() ? fallback : fromEnvironment;
          };

    config->database = pick(database, "NUV_KESP_DATABASE", QString());
    if (config->database.isEmpty()) {
        *error = QStringLiteral("no database: give --database FILE or set NUV_KESP_DATABASE");
        return false;
    }
    if (!number(pick(prefetch, "NUV_KESP_PREFETCH", QStringLiteral("1")), 1, &config->prefetch)) {
        *error = QStringLiteral("the prefetch must be a number of at least 1");
        return false;
    }
    if (!number(pick(backoff, "NUV_KESP_MAX_BACKOFF_MS", QStringLiteral("30000")), 100,
                &config->maxBackoffMs)) {
        *error = QStringLiteral("the longest back-off must be at least 100 ms");
        return false;
    }
    config->firstBackoffMs = qMin(config->firstBackoffMs, config->maxBackoffMs);
    config->name = pick(name, "NUV_KESP_NAME",
                        QStringLiteral("%1-%2")
                            .arg(QHostInfo::localHostName())
                            .arg(QCoreApplication::applicationPid()));
    config->verbosity = parser.isSet(quiet) ? 0 : parser.isSet(verbose) ? 2 : 1;
    const QString advisories
        = environment.value(QStringLiteral("NUV_KESP_CONNECTION_ADVISORIES"), QStringLiteral("on"));
    if (advisories != QLatin1String("on") && advisories != QLatin1String("off")) {
        *error = QStringLiteral("NUV_KESP_CONNECTION_ADVISORIES must be on or off, not '%1'")
                     .arg(advisories);
        return false;
    }
    config->connectionAdvisories = advisories == QLatin1String("on");

    // The broker's account, TLS and queue: the very settings of the client.
    stomp::Environment stompVariables;
    for (const QString &key : environment.keys()) {
        if (key.startsWith(QLatin1String("NUV_STOMP_")))
            stompVariables.insert(key, environment.value(key));
    }
    if (!stomp::loadSettings(stompVariables, QString(), &config->settings, error))
        return false;

    const QString where = pick(broker, "NUV_KESP_BROKER", QStringLiteral("127.0.0.1:61613"));
    const int colon = where.lastIndexOf(QLatin1Char(':'));
    int port = 0;
    if (colon <= 0 || where.endsWith(QLatin1Char(']')) || !number(where.mid(colon + 1), 1, &port)
        || port > 65535) {
        *error = QStringLiteral("the broker must be given as HOST:PORT, not '%1'").arg(where);
        return false;
    }
    return stomp::parseAddress(where.left(colon), port, config->settings.tls, &config->broker,
                               error);
}

} // namespace kesp
