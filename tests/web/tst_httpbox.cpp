/*
 * Runs HttpClient against a SimBox started with --http-auth and checks two things: the result the
 * client reports, and what the box logged. http.log holds each request head with LF line ends.
 * box.log holds how the box handled the command. init() clears faults before every case, so the
 * http-500 and http-silent faults set in boxFaults stay inside that case.
 */
#include "simbox.h"
#include "web/httpclient.h"
#include "web/urlencode.h"

#include <QSignalSpy>
#include <QTest>

using Web::HttpClient;

// The client against the simulated box's web server, which logs every request it reads.
class TestHttpBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The box is started once for all cases. If it fails to start, the run stops with the
        // box's own error text.
        QVERIFY2(m_box.start({{}, {}, {QStringLiteral("--http-auth")}}),
                 qPrintable(m_box.errorString()));
    }
    void init() { QVERIFY(m_box.setFaults({})); }
    void commandsWithTheLogin();
    void noAuthorizationWithoutPassword();
    void boxFaults();

private:
    SimBox m_box;
};

void TestHttpBox::commandsWithTheLogin()
{
    HttpClient client;
    client.setUser(QStringLiteral("root"));
    client.setPassword(QStringLiteral("plover"));
    QSignalSpy succeeded(&client, &HttpClient::succeeded);
    QCOMPARE(client.get(m_box.address() + QStringLiteral("/cgi-bin/admin?command=standby")),
             HttpClient::Result::Succeeded);
    QCOMPARE(client.statusCode(), 200);
    QCOMPARE(client.body(), QByteArray("+ok\n"));
    // The Authorization line is present because both user and password are set. The head ends with
    // the empty line.
    QVERIFY(m_box.waitForLog(QStringLiteral("http.log"),
                             "GET /cgi-bin/admin?command=standby HTTP/1.0\nHost: "
                                 + m_box.address().toLatin1()
                                 + "\nAuthorization: Basic cm9vdDpwbG92ZXI=\n\n"));
    QVERIFY(m_box.waitForLog(QStringLiteral("box.log"), "http admin standby"));

    // The message arrives in the box's two-byte form.
    QCOMPARE(
        client.get(m_box.address() + Web::messageCommandPath(QStringLiteral("Gr\u00fc\u00dfe!"))),
        HttpClient::Result::Succeeded);
    QVERIFY(m_box.waitForLog(QStringLiteral("box.log"), "http message Gr\xc3\xbc\xc3\x9f"
                                                        "e!"));
    // Each of the two successful gets emitted succeeded exactly once.
    QCOMPARE(succeeded.count(), 2);
}

void TestHttpBox::noAuthorizationWithoutPassword()
{
    HttpClient client;
    client.setUser(QStringLiteral("root"));
    QSignalSpy failed(&client, &HttpClient::failed);
    QCOMPARE(client.get(m_box.address() + QStringLiteral("/cgi-bin/admin?command=wakeup")),
             HttpClient::Result::Failed);
    // With no password no Authorization line goes out, as the logged head below shows. The box
    // therefore answers 401, and the client reports Failed with that status.
    QCOMPARE(client.statusCode(), 401);
    QCOMPARE(failed.count(), 1);
    QVERIFY(m_box.waitForLog(QStringLiteral("http.log"),
                             "GET /cgi-bin/admin?command=wakeup HTTP/1.0\nHost: "
                                 + m_box.address().toLatin1() + "\n\n"));
}

void TestHttpBox::boxFaults()
{
    HttpClient client;
    client.setUser(QStringLiteral("root"));
    client.setPassword(QStringLiteral("plover"));
    QVERIFY(m_box.setFaults({QStringLiteral("http-500")}));
    QCOMPARE(client.get(m_box.address() + QStringLiteral("/cgi-bin/reloadRecordings")),
             HttpClient::Result::Failed);
    QCOMPARE(client.statusCode(), 500);

    QVERIFY(m_box.setFaults({QStringLiteral("http-silent")}));
    // The time-out is in milliseconds, as the error text below shows. It is set only here, so the
    // http-500 request above runs with the client's default.
    client.setTimeout(500);
    QCOMPARE(client.get(m_box.address() + QStringLiteral("/cgi-bin/reloadRecordings")),
             HttpClient::Result::Failed);
    QCOMPARE(client.errorString(), QStringLiteral("no answer within 500 ms"));
    QVERIFY(
        m_box.waitForLog(QStringLiteral("box.log"), "http /cgi-bin/reloadRecordings not answered"));
}

QTEST_GUILESS_MAIN(TestHttpBox)
#include "tst_httpbox.moc"
