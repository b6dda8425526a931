/*
 * Runs FtpClient against the FTP server of a simulated box that initTestCase starts once and every
 * test shares. Each test logs in as root, drives FTP commands and checks the results both through
 * the client's getters (dirResult, sizeResult, lastReplyCode, lastResult) and against the files
 * the box keeps on the host, reached through hostPath. Because the box is shared, a test's changes
 * to it stay visible to the tests after it, and rows that create files use their own names.
 */
#include "dataend.h"
#include "ftp/ftpclient.h"
#include "simbox.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using Ftp::FtpClient;
using namespace std::chrono_literals;

// The client against the FTP server of the simulated box.
class TestFtpClientSim : public QObject
{
    Q_OBJECT

private:
    // One box serves all tests; its state carries over from one test to the next.
    SimBox m_box;

    // No port is set, so the client's default port is used against the box's address.
    void setUp(FtpClient &client, const QString &password = QStringLiteral("plover"))
    {
        client.setHostName(m_box.address());
        client.setUserName(QStringLiteral("root"));
        client.setPassword(password);
    }
    // Returns an empty array when the file cannot be opened, so a missing file compares as empty.
    QByteArray hostFile(const QString &boxPath)
    {
        QFile file(m_box.hostPath(boxPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // If the box does not start, Qt Test runs none of the other tests and reports the box's error
    // text.
    void initTestCase() { QVERIFY2(m_box.start(), qPrintable(m_box.errorString())); }

    void loginDirectoriesAndListing()
    {
        FtpClient client;
        setUp(client);
        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        QVERIFY(client.connectToHost());
        QVERIFY(client.pwd());
        QCOMPARE(client.dirResult(), QByteArray("/"));
        QVERIFY(client.cwd("/hdd/movie"));
        QVERIFY(client.pwd());
        QCOMPARE(client.dirResult(), QByteArray("/hdd/movie"));
        // A relative path that does not exist fails with the server's 550.
        QVERIFY(!client.cwd("nowhere"));
        QCOMPARE(client.lastReplyCode(), 550);

        QByteArrayList lines;
        connect(&client, &FtpClient::listingLine, [&](const QByteArray &line) { lines << line; });
        QVERIFY(client.dir());
        // The listing starts with a "total " line, like `ls -l`.
        QVERIFY(lines.first().startsWith("total "));
        const auto epl = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            return line.endsWith(" recordings.epl");
        });
        QVERIFY(epl != lines.cend());
        // The size is taken from the box's file on the host and must appear, space-delimited, in
        // the listing line.
        const QByteArray eplSize
            = QByteArray::number(QFileInfo(m_box.hostPath("/hdd/movie/recordings.epl")).size());
        QVERIFY(epl->contains(" " + eplSize + " "));
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        QVERIFY(client.dir(&stream));
        // The stream mode hands on the same lines, each ending in CR LF.
        QCOMPARE(stream.data(), lines.join("\r\n") + "\r\n");

        QVERIFY(client.size("recordings.epl"));
        QCOMPARE(client.sizeResult(), eplSize.toLongLong());
        // One level up from /hdd/movie is /hdd.
        QVERIFY(client.cdup());
        QVERIFY(client.pwd());
        QCOMPARE(client.dirResult(), QByteArray("/hdd"));

        // quit must end the session with exactly one sessionClosed.
        QVERIFY(client.quit());
        QCOMPARE(closed.size(), 1);
    }

    void wrongPasswordFailsTheConnect()
    {
        FtpClient client;
        setUp(client, QStringLiteral("wrong"));
        QVERIFY(!client.connectToHost());
        QCOMPARE(client.lastResult(), FtpClient::Result::ConnectFailed);
        // The rejected login leaves 530 as the last reply and ConnectFailed as the result.
        QCOMPARE(client.lastReplyCode(), 530);
        QVERIFY(!client.isConnected());
    }

    void fileOperations_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }

    void fileOperations()
    {
        QFETCH(bool, passive);
        // Each row gets its own folder, so the passive and active rows do not collide on the
        // shared box.
        const QByteArray folder = passive ? "passive" : "active";
        FtpClient client;
        setUp(client);
        client.setPassive(passive);
        QVERIFY(client.connectToHost());
        QVERIFY(client.cwd("/hdd"));
        QVERIFY(client.mkd(folder));
        QVERIFY(QFileInfo(m_box.hostPath("/hdd/" + folder)).isDir());
        QVERIFY(client.cwd(folder));

        // STOR, APPE, RETR: the bytes as the box has them.
        const QByteArray first = patternBytes(0, 3 << 20);
        // A different first argument than the first block, so the appended part can be told apart
        // from it.
        const QByteArray second = patternBytes(7, 100000);
        QBuffer source;
        source.setData(first);
        source.open(QIODevice::ReadOnly);
        QVERIFY(client.put(&source, "upload.bin"));
        QCOMPARE(client.transferredBytes(), first.size());
        // QBuffer ignores setData while open, so the buffer is closed before the second block is
        // set.
        source.close();
        source.setData(second);
        source.open(QIODevice::ReadOnly);
        QVERIFY(client.append(&source, "upload.bin"));
        const QString hostPath = m_box.hostPath("/hdd/" + folder + "/upload.bin");
        QCOMPARE(hostFile("/hdd/" + folder + "/upload.bin"), first + second);
        QVERIFY(client.size("upload.bin"));
        // After the append, the size is the sum of both blocks.
        QCOMPARE(client.sizeResult(), first.size() + second.size());
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        QVERIFY(client.get("upload.bin", &target));
        QCOMPARE(target.data(), first + second);
        // A missing file is refused with 550.
        QVERIFY(!client.get("missing.bin", &target));
        QCOMPARE(client.lastReplyCode(), 550);

        // Rename, permissions, delete.
        QVERIFY(client.ren("upload.bin", "renamed.bin"));
        // After the rename the old name must be gone from the host.
        QVERIFY(!QFile::exists(hostPath));
        QVERIFY(client.quote("SITE CHMOD 600 renamed.bin"));
        struct stat st;
        QCOMPARE(::stat(qPrintable(m_box.hostPath("/hdd/" + folder + "/renamed.bin")), &st), 0);
        // The SITE CHMOD sent through quote must leave exactly the bits 600.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(client.dele("renamed.bin"));
        QVERIFY(!QFile::exists(m_box.hostPath("/hdd/" + folder + "/renamed.bin")));
        QVERIFY(client.cdup());
        QVERIFY(client.rmd(folder));
        QVERIFY(!QFileInfo::exists(m_box.hostPath("/hdd/" + folder)));

        // The root file system of the box is read-only.
        source.seek(0);
        QVERIFY(client.cwd("/"));
        QVERIFY(!client.put(&source, "refused.bin"));
        // Writing to the box's read-only root ends as Refused.
        QCOMPARE(client.lastResult(), FtpClient::Result::Refused);
        QVERIFY(client.quit());
    }

    void activeUploadAbortedFromTheProgressEvent()
    {
        FtpClient client;
        setUp(client);
        client.setPassive(false);
        QVERIFY(client.connectToHost());
        QVERIFY(client.cwd("/hdd"));
        connect(&client, &FtpClient::progress,
                [](qint64 bytes, bool &abort) { abort = bytes >= (1 << 20); });
        QBuffer source;
        source.setData(QByteArray(64 << 20, 'k'));
        source.open(QIODevice::ReadOnly);

        QVERIFY(!client.put(&source, "aborted.bin"));
        QCOMPARE(client.lastResult(), FtpClient::Result::Aborted);
        QVERIFY(client.transferredBytes() >= (1 << 20));
        QVERIFY(client.pwd()); // the session goes on, the reply is its own
        QCOMPARE(client.dirResult(), QByteArray("/hdd"));
        // The box must hold less than the full 64 MiB, so the transfer really stopped.
        QVERIFY(QFileInfo(m_box.hostPath("/hdd/aborted.bin")).size() < (64 << 20));
    }

    void transferFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<FtpClient::Result>("result");
        // The 20000 in each fault matches the bound checked on the received data below.
        QTest::newRow("dropped") << "ftp-drop=20000" << FtpClient::Result::Refused;
        QTest::newRow("stalled") << "ftp-stall=20000" << FtpClient::Result::TimedOut;
    }

    void transferFaults()
    {
        QFETCH(QString, fault);
        QFETCH(FtpClient::Result, result);
        FtpClient client;
        setUp(client);
        client.setTimeout(500ms);
        QVERIFY(client.connectToHost());
        QVERIFY(client.cwd("/hdd/epg"));
        QVERIFY(m_box.setFaults({fault}));
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        const bool ok = client.get("epg.dat", &target);
        // Faults are cleared before any check, so a failing check cannot leave them active for
        // later tests.
        QVERIFY(m_box.setFaults({}));
        QVERIFY(!ok);
        QCOMPARE(client.lastResult(), result);
        // No more than the 20000 bytes before the fault may reach the target.
        QVERIFY(target.data().size() <= 20000);
    }
};

QTEST_GUILESS_MAIN(TestFtpClientSim)
#include "tst_ftpclientsim.moc"
