#include "app/appdir.h"
#include "app/localaddresses.h"

#include "ownnetwork.h"

#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The PC's own addresses and the settings folder.
class TestLocalAddresses : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    void initTestCase() { qputenv("KVX_HOME", m_home.filePath("portable").toLocal8Bit()); }

    void addressesOfTheInterfaces()
    {
        QStringList addresses{"stale entry"};
        const int count = ListLocalAddresses(&addresses);
        QCOMPARE(count, addresses.size());
        QVERIFY(!addresses.contains("stale entry"));
        for (const QString &address : addresses) {
            QHostAddress parsed;
            QVERIFY2(parsed.setAddress(address), qPrintable(address));
            QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
        }
        QCOMPARE(ListLocalAddresses(nullptr), count); // the list may be absent
        for (const QString &address : addresses)
            QVERIFY2(!QHostAddress(address).isLoopback(), qPrintable(address));
    }

    // A network of our own: loopback only, then one interface with an address. "Dieser PC"
    // must name the interface's address, never a loopback one from a host-name look-up.
    void interfaceAddressNotLoopback()
    {
        if (!enterOwnNetwork())
            QSKIP("needs root for a network namespace of its own");
        QStringList addresses{"stale entry"};
        QCOMPARE(ListLocalAddresses(&addresses), 0);
        QVERIFY(addresses.isEmpty());
        // A dummy link in our own namespace sends nothing anywhere.
        const auto ip = [](const QStringList &arguments) {
            return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
        };
        if (!ip({"link", "add", "kvx0", "type", "dummy"}))
            QSKIP("no dummy links here");
        QVERIFY(ip({"addr", "add", "198.51.100.7/24", "dev", "kvx0"}));
        QCOMPARE(ListLocalAddresses(&addresses), 0); // down links do not count
        QVERIFY(ip({"link", "set", "kvx0", "up"}));
        QCOMPARE(ListLocalAddresses(&addresses), 1);
        QCOMPARE(addresses, QStringList{"198.51.100.7"});
    }

    void settingsFolderFromTheEnvironment()
    {
        // Created when missing, with one trailing separator.
        QCOMPARE(AppDir(), m_home.filePath("portable") + '/');
        QVERIFY(QFileInfo(AppDir()).isDir());
        QVERIFY(ProgramDir().endsWith('/'));
    }
};

QTEST_GUILESS_MAIN(TestLocalAddresses)
#include "tst_localaddresses.moc"
