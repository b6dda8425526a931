/*
 * Uses ScriptedServer as a loopback web server whose answer each test picks, so the exact bytes on
 * both sides can be checked. The checks cover the request bytes, reply parsing across status,
 * length and close cases, the time-out, a refused port, requests refused before sending, and
 * HttpResponse fed in two parts. get() blocks but keeps the event loop running; that lets the
 * server's slots answer in the same thread and lets timers fire while a request waits. NotSent and
 * Invalid emit neither signal. In the replies rows, Succeeded and Failed each emit exactly one.
 */
#include "web/httpclient.h"
#include "web/httpmessage.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using Web::HttpClient;
using Web::HttpResponse;

// A web server on 127.0.0.1 that reads one request head and then does what the test says.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    // Reply writes the reply, then closes. ReplyAndKeepOpen writes and leaves the socket open, so
    // the client must stop on Content-Length. CloseAtOnce closes without writing. Silent neither
    // writes nor closes.
    enum class Action { Reply, ReplyAndKeepOpen, CloseAtOnce, Silent };
    Q_ENUM(Action)

    ScriptedServer()
    {
        // Listens on a free port chosen by the system; tests pass port() to the client's setPort.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *peer = m_server.nextPendingConnection();
            // Counts every accepted connection, so tests can prove that a refused or busy request
            // opened none.
            ++connections;
            connect(peer, &QTcpSocket::readyRead, this, [this, peer] {
                // Bytes accumulate until the blank line ending the head has arrived, and request
                // keeps all of them for byte-exact comparison.
                request += peer->readAll();
                // m_answered is one flag for the whole server, so only the first complete head
                // gets an answer. Later reads still append to request.
                if (!request.contains("\r\n\r\n") || m_answered)
                    return;
                m_answered = true;
                // Silent still marks the request answered, leaving the client to its own time-out.
                if (action == Action::Silent)
                    return;
                if (action != Action::CloseAtOnce)
                    peer->write(reply);
                if (action != Action::ReplyAndKeepOpen)
                    peer->disconnectFromHost();
            });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const { return QStringLiteral("127.0.0.1") + path; }

    Action action = Action::Reply;
    QByteArray reply;
    QByteArray request;
    int connections = 0;

private:
    QTcpServer m_server;
    bool m_answered = false;
};

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void requestIsByteExact_data();
    void requestIsByteExact();
    void replies_data();
    void replies();
    void silentServerTimesOut();
    void refusedConnectionFails();
    void notSentWithoutHostOrWhileBusy();
    void replyCutAtEveryByte();
    void controlCharactersAreRefused_data();
    void controlCharactersAreRefused();
};

// Authorization appears only in the row where both user and password are non-empty. With either
// one missing, the header is left out entirely.
void TestHttpClient::requestIsByteExact_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("user and password") << QStringLiteral("root") << QStringLiteral("plover")
                                       << QByteArray("Authorization: Basic cm9vdDpwbG92ZXI=\r\n");
    QTest::newRow("user only") << QStringLiteral("root") << QString() << QByteArray();
    QTest::newRow("password only") << QString() << QStringLiteral("plover") << QByteArray();
    QTest::newRow("neither") << QString() << QString() << QByteArray();
    // The PC's texts are single bytes: "ü" goes as 0xFC.
    QTest::newRow("latin-1 password")
        << QStringLiteral("root") << QStringLiteral("gr\u00fcn")
        << "Authorization: Basic " + QByteArray("root:gr\xfcn").toBase64() + "\r\n";
}

void TestHttpClient::requestIsByteExact()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, authorization);
    ScriptedServer server;
    // The reply has no Content-Length, so the body runs until Reply's disconnect.
    server.reply = "HTTP/1.0 200 OK\r\n\r\n+ok\n";
    HttpClient client;
    client.setPort(server.port());
    client.setUser(user);
    client.setPassword(password);
    QCOMPARE(client.get(server.url(QStringLiteral("/cgi-bin/admin?command=standby"))),
             HttpClient::Result::Succeeded);
    // The server's port is not 80, so the Host line carries ":port". The head ends with an empty
    // line after the Authorization line, which may be absent.
    QCOMPARE(server.request, "GET /cgi-bin/admin?command=standby HTTP/1.0\r\nHost: 127.0.0.1:"
                                 + QByteArray::number(server.port()) + "\r\n" + authorization
                                 + "\r\n");
    // On the box's own port the Host line carries no port.
    QCOMPARE(Web::getRequest(QStringLiteral("127.0.0.5"), 80, QStringLiteral("/x"), user, password),
             "GET /x HTTP/1.0\r\nHost: 127.0.0.5\r\n" + authorization + "\r\n");
}

void TestHttpClient::replies_data()
{
    QTest::addColumn<ScriptedServer::Action>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    using A = ScriptedServer::Action;
    // Content-Length 4 ends the reply after "+ok\n", with no close needed. Otherwise the 4000 ms
    // check in replies() would fail.
    QTest::newRow("200, length, connection stays open")
        << A::ReplyAndKeepOpen << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n+ok\n")
        << true << 200 << QByteArray("+ok\n");
    QTest::newRow("200, body to the close")
        << A::Reply << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello\nbox")
        << true << 200 << QByteArray("hello\nbox");
    // LF-only line ends and an HTTP/1.1 status line are accepted. A 204 has an empty body.
    QTest::newRow("204, LF line ends")
        << A::Reply << QByteArray("HTTP/1.1 204 No Content\n\n") << true << 204 << QByteArray();
    // A non-2xx status gives Failed, but statusCode and body still hold what the server sent.
    QTest::newRow("500") << A::Reply
                         << QByteArray("HTTP/1.0 500 Internal Server Error\r\nContent-Length: "
                                       "5\r\n\r\nbroke")
                         << false << 500 << QByteArray("broke");
    QTest::newRow("401") << A::Reply
                         << QByteArray("HTTP/1.0 401 Unauthorized\r\n\r\nBitte anmelden.") << false
                         << 401 << QByteArray("Bitte anmelden.");
    // No status line was parsed, so statusCode stays 0.
    QTest::newRow("closed without a reply")
        << A::CloseAtOnce << QByteArray() << false << 0 << QByteArray();
    QTest::newRow("closed inside the head")
        << A::Reply << QByteArray("HTTP/1.0 200 OK\r\nContent-") << false << 0 << QByteArray();
    // The close comes after 3 of the 10 announced bytes. The result is Failed, yet the status and
    // the partial body are kept.
    QTest::newRow("closed before the length")
        << A::Reply << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n+ok") << false
        << 200 << QByteArray("+ok");
    // The line does not start like an HTTP status line, so the status stays 0 even though a head
    // end was seen.
    QTest::newRow("not HTTP") << A::Reply << QByteArray("220 korvex FTP server ready\r\n\r\n")
                              << false << 0 << QByteArray();
}

void TestHttpClient::replies()
{
    QFETCH(ScriptedServer::Action, action);
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ScriptedServer server;
    server.action = action;
    server.reply = reply;
    HttpClient client;
    client.setPort(server.port());
    // The time-out of 5000 ms lies above the 4000 ms bound checked below, so each row has to end
    // on the reply or the close.
    client.setTimeout(5000);
    QSignalSpy succeeded(&client, &HttpClient::succeeded);
    QSignalSpy failed(&client, &HttpClient::failed);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client.get(server.url(QStringLiteral("/cgi-bin/reloadRecordings"))),
             success ? HttpClient::Result::Succeeded : HttpClient::Result::Failed);
    QVERIFY2(clock.elapsed() < 4000, "ended by the reply, not by the time-out");
    QCOMPARE(succeeded.count(), success ? 1 : 0);
    QCOMPARE(failed.count(), success ? 0 : 1);
    QCOMPARE(client.statusCode(), status);
    QCOMPARE(client.body(), body);
    // errorString is empty exactly when the request succeeded.
    QCOMPARE(client.errorString().isEmpty(), success);
}

void TestHttpClient::silentServerTimesOut()
{
    ScriptedServer server;
    server.action = ScriptedServer::Action::Silent;
    HttpClient client;
    client.setPort(server.port());
    client.setTimeout(300);
    QSignalSpy failed(&client, &HttpClient::failed);
    int ticks = 0;
    QTimer tick;
    // Ticks every 50 ms during the 300 ms wait. They can only run if get() spins the event loop.
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client.get(server.url(QStringLiteral("/cgi-bin/admin?command=wakeup"))),
             HttpClient::Result::Failed);
    QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(server.request.startsWith("GET /cgi-bin/admin?command=wakeup HTTP/1.0\r\n"));
    QCOMPARE(failed.count(), 1);
    // The failed signal carries the error text, which names the configured time-out.
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("no answer within 300 ms"));
    QVERIFY2(ticks >= 3, "the event loop ran while waiting");
}

void TestHttpClient::refusedConnectionFails()
{
    quint16 closedPort = 0;
    {
        // The probe stops listening at the end of this block, leaving its port with no listener
        // for the client to connect to.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    HttpClient client;
    client.setPort(closedPort);
    QSignalSpy failed(&client, &HttpClient::failed);
    QCOMPARE(client.get(QStringLiteral("127.0.0.1/cgi-bin/admin?command=standby")),
             HttpClient::Result::Failed);
    QCOMPARE(failed.count(), 1);
    // No reply was read, so there is no status.
    QCOMPARE(client.statusCode(), 0);
}

// A request that cannot start reports no outcome at all: the caller's last result stands.
void TestHttpClient::notSentWithoutHostOrWhileBusy()
{
    ScriptedServer server;
    server.action = ScriptedServer::Action::Silent;
    HttpClient client;
    client.setPort(server.port());
    client.setTimeout(300);
    QSignalSpy succeeded(&client, &HttpClient::succeeded);
    QSignalSpy failed(&client, &HttpClient::failed);
    // A path with no host part, or an empty URL, is not sent. Neither signal fires.
    QCOMPARE(client.get(QStringLiteral("/cgi-bin/admin?command=standby")),
             HttpClient::Result::NotSent);
    QCOMPARE(client.get(QString()), HttpClient::Result::NotSent);
    QCOMPARE(succeeded.count() + failed.count(), 0);

    // Starts as Succeeded, so the check below proves that the nested get really returned NotSent.
    HttpClient::Result second = HttpClient::Result::Succeeded;
    // Fires 50 ms into the first get's 300 ms wait, because get runs the event loop. The client is
    // busy then.
    QTimer::singleShot(50, this, [&] { second = client.get(server.url(QStringLiteral("/b"))); });
    QCOMPARE(client.get(server.url(QStringLiteral("/a"))), HttpClient::Result::Failed);
    QCOMPARE(second, HttpClient::Result::NotSent);
    // The nested request opened no connection of its own.
    QCOMPARE(server.connections, 1);
    // Only the first request's time-out emitted failed.
    QCOMPARE(failed.count(), 1);
}

// TCP may cut a reply anywhere: the result does not depend on where.
void TestHttpClient::replyCutAtEveryByte()
{
    const QByteArray reply
        = "HTTP/1.0 200 OK\r\nServer: korvex-httpd/1.3\r\nContent-Length: 7\r\n\r\n+ok\nxyz";
    // The cut runs from 0 to size inclusive, so one half is empty in the first and the last pass.
    // A final empty feed must still report Complete.
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        HttpResponse response;
        response.feed(reply.left(cut));
        // Content-Length 7 covers "+ok\nxyz" exactly, so Complete comes without any close.
        QCOMPARE(response.feed(reply.mid(cut)), HttpResponse::State::Complete);
        QCOMPARE(response.statusCode(), 200);
        QCOMPARE(response.body(), QByteArray("+ok\nxyz"));
    }
}

void TestHttpClient::controlCharactersAreRefused_data()
{
    QTest::addColumn<QString>("url");
    const QString host = QStringLiteral("127.0.0.1");
    // An add-on name from the box that would end the request line and add a header of its own.
    QTest::newRow("CR LF in the path")
        << host + QStringLiteral("/cgi-bin/startPlugin?name=x.cfg\r\nX-Injected: 1");
    QTest::newRow("LF alone") << host + QStringLiteral("/cgi-bin/startPlugin?name=x\n.cfg");
    QTest::newRow("CR alone") << host + QStringLiteral("/cgi-bin/startPlugin?name=x\r.cfg");
    QTest::newRow("NUL") << host + QStringLiteral("/cgi-bin/startPlugin?name=x") + QChar(0)
                                + QStringLiteral(".cfg");
    // Besides CR, LF and NUL, the rows cover TAB, ESC, DEL and a LF in the host part.
    QTest::newRow("TAB") << host + QStringLiteral("/cgi-bin/message?a\tb");
    QTest::newRow("ESC") << host + QStringLiteral("/cgi-bin/message?\x1b[2J");
    QTest::newRow("DEL") << host + QStringLiteral("/cgi-bin/message?\x7f");
    QTest::newRow("LF in the host") << QStringLiteral("127.0.0.1\nX: 1/cgi-bin/rc?key=ok");
}

// Nothing reaches the server, and no outcome is reported: the request never started.
void TestHttpClient::controlCharactersAreRefused()
{
    QFETCH(QString, url);
    ScriptedServer server;
    server.reply = "HTTP/1.0 200 OK\r\n\r\n+ok\n";
    HttpClient client;
    client.setPort(server.port());
    client.setTimeout(2000);
    QSignalSpy succeeded(&client, &HttpClient::succeeded);
    QSignalSpy failed(&client, &HttpClient::failed);
    // Invalid, unlike NotSent, also leaves an error text.
    QCOMPARE(client.get(url), HttpClient::Result::Invalid);
    QCOMPARE(succeeded.count() + failed.count(), 0);
    QVERIFY(!client.errorString().isEmpty());
    QTest::qWait(50); // a connection that was opened anyway would be counted by now
    QCOMPARE(server.connections, 0);
    QVERIFY(server.request.isEmpty());
    // The same text without the control character goes out as before.
    QCOMPARE(client.get(server.url(QStringLiteral("/cgi-bin/rc?key=ok"))),
             HttpClient::Result::Succeeded);
    // The successful get clears the error text left by the Invalid one.
    QVERIFY(client.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
