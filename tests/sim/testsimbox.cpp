/*
 * Tests SimBox, the simulated box: start and its loopback address, the seeded files and logs,
 * stop, two instances running at once, faults switched while running, and a root copied from a
 * given tree. ftpLogin speaks plain FTP over QTcpSocket and returns the raw replies, so tests
 * check for 230 (logged in) or 530 (refused).
 */
#include "simbox.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The fixture the other tests start the simulated box with.
class TestSimBox : public QObject
{
    Q_OBJECT

private:
    // Logs in on the FTP port; returns every reply line the box sent.
    static QByteArray ftpLogin(const QString &address)
    {
        QTcpSocket socket;
        socket.connectToHost(address, 21);
        // No connection within 3 s gives an empty result, and every contains check on it then
        // fails.
        if (!socket.waitForConnected(3000))
            return {};
        QByteArray replies;
        // Reads until any of the given codes appears or 3 s pass without data; replies accumulate,
        // so later waits also see earlier lines.
        auto readReply = [&](std::initializer_list<QByteArray> codes) {
            auto seen = [&] {
                return std::any_of(codes.begin(), codes.end(),
                                   [&](const QByteArray &code) { return replies.contains(code); });
            };
            while (!seen() && socket.waitForReadyRead(3000))
                replies += socket.readAll();
        };
        readReply({"220 "});
        // USER and PASS go out together, and the wait accepts either success or refusal.
        socket.write("USER root\r\nPASS plover\r\n");
        readReply({"230 ", "530 "});
        socket.write("QUIT\r\n");
        readReply({"221 "});
        return replies;
    }

private slots:
    void startsReadsLogsAndStops()
    {
        SimBox box;
        QVERIFY2(box.start(), qPrintable(box.errorString()));
        // The address lies in 127/8 but outside 127.0.0.x.
        QVERIFY(box.address().startsWith(QLatin1String("127.")));
        QVERIFY(!box.address().startsWith(QLatin1String("127.0.0.")));
        QVERIFY(box.isReady());
        QVERIFY(QFile::exists(box.hostPath(QStringLiteral("/hdd/movie/recordings.epl"))));

        const QByteArray replies = ftpLogin(box.address());
        QVERIFY2(replies.contains("230 "), replies.constData());
        // Waits until the log shows the password masked, then checks the clear password never
        // appears.
        QVERIFY(box.waitForLog(QStringLiteral("ftp.log"), "PASS ****"));
        QVERIFY(!box.readLog(QStringLiteral("ftp.log")).contains("plover"));
        QVERIFY(box.readLog(QStringLiteral("box.log")).contains("login root"));

        const QString root = box.rootPath();
        // rootPath is read before stop so the tree can be checked afterwards.
        box.stop();
        QVERIFY(!box.isRunning());
        QVERIFY(!box.isReady());
        QTcpSocket socket;
        socket.connectToHost(box.address(), 21);
        // After stop nothing listens on port 21, so the connect must fail.
        QVERIFY(!socket.waitForConnected(1000));
        QVERIFY(QDir(root).exists()); // the tree stays for the test to look at
    }

    void twoBoxesSideBySideWithFaultsSwitchedAtRunTime()
    {
        SimBox first;
        SimBox second;
        QVERIFY2(first.start(), qPrintable(first.errorString()));
        // The second field holds fault names; "ftp-refuse-login" makes the login answer 530.
        QVERIFY2(second.start({{}, {QStringLiteral("ftp-refuse-login")}, {}}),
                 qPrintable(second.errorString()));
        QVERIFY(first.address() != second.address());
        QVERIFY(first.rootPath() != second.rootPath());

        QVERIFY(ftpLogin(first.address()).contains("230 "));
        QVERIFY(ftpLogin(second.address()).contains("530 "));
        // setFaults replaces the fault list while the box runs; an empty list restores normal
        // logins.
        QVERIFY(second.setFaults({}));
        QVERIFY(ftpLogin(second.address()).contains("230 "));
        QVERIFY(first.setFaults({QStringLiteral("ftp-refuse-login")}));
        QVERIFY(ftpLogin(first.address()).contains("530 "));
    }

    void servesACopyOfAGivenTree()
    {
        QTemporaryDir tree;
        QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("var/tmp")));
        QFile marker(tree.filePath(QStringLiteral("var/tmp/eigen.txt")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("aus dem Test\n");
        marker.close();

        SimBox box;
        // The first field is a tree the box serves; it replaces the default content, so /hdd/movie
        // is absent.
        QVERIFY2(box.start({tree.path(), {}, {}}), qPrintable(box.errorString()));
        QFile copy(box.hostPath(QStringLiteral("/var/tmp/eigen.txt")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("aus dem Test\n"));
        QVERIFY(!QFile::exists(box.hostPath(QStringLiteral("/hdd/movie"))));
        // The box works on its own copy, not on the given folder.
        QVERIFY(box.rootPath() != tree.path());
    }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSimBox)
#include "testsimbox.moc"
