// SPDX-License-Identifier: Apache-2.0
// The engine's database option: which text means an SQLite file and which a
// PostgreSQL server, and what of a URL goes where.

#include "dialect.h"
#include "serverengine.h"

#include <QtTest>

using nuvserver::Backend;
using nuvserver::DatabaseLocation;

class DatabaseLocationTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void unusableOptionsStopTheEngine_data();
    void unusableOptionsStopTheEngine();
};

void DatabaseLocationTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("fileOrHost");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("described");

    QTest::newRow("relative file") << "kesp.db" << false << "kesp.db" << 5432 << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "kesp.db";
    QTest::newRow("absolute file with a colon")
        << "/srv/nuv:1/kesp.db" << false << "/srv/nuv:1/kesp.db" << 5432 << ""
        << ""
        << ""
        << ""
        << "/srv/nuv:1/kesp.db";
    QTest::newRow("full URL") << "postgresql://nuv:s3cret@db.example.org:6543/classify" << true
                              << "db.example.org" << 6543 << "nuv"
                              << "s3cret"
                              << "classify"
                              << ""
                              << "postgresql://nuv@db.example.org:6543/classify";
    QTest::newRow("short scheme, default port")
        << "postgres://nuv@127.0.0.1/classify" << true << "127.0.0.1" << 5432 << "nuv"
        << ""
        << "classify"
        << ""
        << "postgresql://nuv@127.0.0.1:5432/classify";
    QTest::newRow("no database: the user's")
        << "postgresql://nuv:pw@localhost" << true << "localhost" << 5432 << "nuv"
        << "pw"
        << "nuv"
        << ""
        << "postgresql://nuv@localhost:5432/nuv";
    QTest::newRow("escaped password, libpq options")
        << "postgresql://nuv:p%40ss%3Aword@h:1/d?sslmode=require&connect_timeout=5" << true << "h"
        << 1 << "nuv"
        << "p@ss:word"
        << "d"
        << "sslmode=require;connect_timeout=5"
        << "postgresql://nuv@h:1/d";
}

void DatabaseLocationTest::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, postgres);
    QFETCH(QString, fileOrHost);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(QString, options);
    QFETCH(QString, described);
    QString error;
    const DatabaseLocation location = DatabaseLocation::parse(text, &error);
    QCOMPARE(error, QString());
    QCOMPARE(location.backend == Backend::PostgreSQL, postgres);
    QCOMPARE(postgres ? location.host : location.filePath, fileOrHost);
    QCOMPARE(location.port, port);
    QCOMPARE(location.user, user);
    QCOMPARE(location.password, password);
    QCOMPARE(location.name, name);
    QCOMPARE(location.connectOptions, options);
    QCOMPARE(location.describe(), described);
    QVERIFY(password.isEmpty() || !location.describe().contains(password));
}

void DatabaseLocationTest::unusableOptionsStopTheEngine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << ""
                             << "no database is configured";
    QTest::newRow("another scheme")
        << "mysql://nuv:secret@h/d"
        << "'mysql://nuv@h/d' is no database this server knows: give an SQLite file or a "
           "postgresql:// URL";
    QTest::newRow("no host") << "postgresql:///classify"
                             << "'postgresql:///classify' is no valid postgresql:// URL";
}

void DatabaseLocationTest::unusableOptionsStopTheEngine()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    nuvserver::ServerEngine engine(nuvserver::EngineOptions::fromEnvironment(text));
    QString why;
    QVERIFY(!engine.open(&why));
    QCOMPARE(why, error);
    QVERIFY(!why.contains("secret"));
}

QTEST_GUILESS_MAIN(DatabaseLocationTest)
#include "tst_databaselocation.moc"
