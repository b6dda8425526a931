/*
 * Tests how the box's web address is built from the login fields: host and port are trimmed and
 * checked, the user goes in only when HTTP login is on, and the password never does. BoxWebUrl
 * gives no address for a bad host or port, and remoteControlUrl adds the remote control path to a
 * built address. Each row of the address table is checked for its full encoded text, an empty
 * password and the trimmed host.
 */
#include "web/boxweburl.h"

#include <QTest>

using Web::BoxWebUrl;
using Web::WebLogin;

class TestBoxWebUrl : public QObject
{
    Q_OBJECT

private slots:
    void address_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("httpLogin");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("url"); // empty: no address
        // With login off the user and password are both left out, even when filled in.
        QTest::newRow("login off: no user, no password") << "127.0.0.100"
                                                         << "80" << false << "root"
                                                         << "plover"
                                                         << "http://127.0.0.100:80";
        // With login on, user@ is written even when the password is empty.
        QTest::newRow("login on, empty password: user and @") << "127.0.0.100"
                                                              << "8080" << true << "root"
                                                              << ""
                                                              << "http://root@127.0.0.100:8080";
        // The password never goes into an address; the browser is asked for it.
        QTest::newRow("login on with password: still only the user")
            << "127.0.0.100"
            << "80" << true << "root"
            << "plover"
            << "http://root@127.0.0.100:80";
        // The user is percent-encoded, @ as %40 and # as %23, so the host after it is still read
        // as 127.0.0.100.
        QTest::newRow("@ and # in the user are encoded, the host stays")
            << "127.0.0.100"
            << "80" << true << "a@b#c"
            << "x#y@z"
            << "http://a%40b%23c@127.0.0.100:80";
        QTest::newRow("blanks around the fields") << " 127.0.0.100 "
                                                  << " 81 " << false << ""
                                                  << ""
                                                  << "http://127.0.0.100:81";
        // The port must lie in 1 to 65535: 0 and 65536 give no address, as do an empty port and
        // 8o.
        QTest::newRow("port 65535") << "127.0.0.100"
                                    << "65535" << false << ""
                                    << ""
                                    << "http://127.0.0.100:65535";
        QTest::newRow("port 0") << "127.0.0.100"
                                << "0" << false << ""
                                << ""
                                << "";
        QTest::newRow("port 65536") << "127.0.0.100"
                                    << "65536" << false << ""
                                    << ""
                                    << "";
        QTest::newRow("port empty") << "127.0.0.100"
                                    << "" << false << ""
                                    << ""
                                    << "";
        QTest::newRow("port not a number") << "127.0.0.100"
                                           << "8o" << false << ""
                                           << ""
                                           << "";
        QTest::newRow("no box address") << ""
                                        << "80" << false << ""
                                        << ""
                                        << "";
        // A host holding a slash is refused, so no path can come in through the address field.
        QTest::newRow("a path in the address field") << "127.0.0.100/x"
                                                     << "80" << false << ""
                                                     << ""
                                                     << "";
    }

    void address()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, httpLogin);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, url);
        // WebLogin takes the row in field order: host, port, login flag, user, password.
        const std::optional<QUrl> made = BoxWebUrl(WebLogin{host, port, httpLogin, user, password});
        if (url.isEmpty()) {
            QVERIFY2(!made, qPrintable(made ? made->toString() : QString()));
            return;
        }
        QVERIFY(made);
        // FullyEncoded keeps the escapes in the user, so %40 and %23 are compared as written.
        QCOMPARE(made->toString(QUrl::FullyEncoded), url);
        QCOMPARE(made->password(), QString());
        // The host comes out without the blanks around it.
        QCOMPARE(made->host(), host.trimmed());
    }

    void remoteControlPage()
    {
        // The path /showRemoteControl is added while scheme, user, host and port are kept.
        const QUrl web = *BoxWebUrl(WebLogin{"127.0.0.100", "8080", true, "root", "plover"});
        QCOMPARE(Web::remoteControlUrl(web).toString(),
                 QStringLiteral("http://root@127.0.0.100:8080/showRemoteControl"));
    }
};

QTEST_GUILESS_MAIN(TestBoxWebUrl)
#include "tst_boxweburl.moc"
