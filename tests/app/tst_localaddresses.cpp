#include "appdir.h"
#include "localaddresses.h"

#include <QHostAddress>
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

    void addressesOfTheHostName()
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
