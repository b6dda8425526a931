#include "app/lineshape.h"
#include "app/tform1.h"
#include "connection/boxprobe.h"
#include "ownnetwork.h"
#include "simbox.h"
#include "telnet/telnetarea.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// The reconnect of a program that may not send ICMP, as a normal user is where the ping group
// range leaves out their group. Made real here: a network namespace of our own (whose range
// admits nobody) and CAP_NET_RAW given up, so neither ICMP socket opens; the ping is the
// window's own.
class TestReconnectNoIcmp : public QObject
{
    Q_OBJECT

public:
    explicit TestReconnectNoIcmp(bool withoutIcmp)
        : m_withoutIcmp(withoutIcmp)
    {}

private slots:
    void initTestCase()
    {
        if (!m_withoutIcmp)
            QSKIP("needs root: a network namespace of its own without ICMP");
        QString why;
        QVERIFY2(!Connection::BoxProbe::icmpPermitted(&why), "an ICMP socket still opens");
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
    }

    void boxIsCheckedOnItsTelnetPort()
    {
        TForm1 w;
        w.ReconnectOnLoad = false;
        w.findChild<QLineEdit *>("CfgBoxIP")->setText(m_box.address());
        w.findChild<QLineEdit *>("CfgPassT")->setText(QStringLiteral("plover"));
        w.findChild<QRadioButton *>("CfgV1")->click();
        w.CfgReconnectClick(w.findChild<QPushButton *>("CfgReconnect"));
        const QString log = w.findChild<QPlainTextEdit *>("CfgProtokoll")->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("ping not permitted")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("box answers on TCP port 23")), qPrintable(log));
        QCOMPARE(w.findChild<QLabel *>("CfgStatus")->text(), QStringLiteral("Netzwerk OK"));
        QCOMPARE(w.findChild<LineShape *>("CfgK0")->color(), QColor(0, 255, 0));
        QVERIFY(w.FtpConnected);
        QTRY_VERIFY(w.TelnetConnected && w.telnetArea()->CommandDone()); // logged in
    }

private:
    bool m_withoutIcmp = false;
    QTemporaryDir m_home;
    SimBox m_box;
};

// Gives up CAP_NET_RAW (effective and permitted) for this process: no raw ICMP socket any more.
static bool dropRawSockets()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    data[CAP_TO_INDEX(CAP_NET_RAW)].permitted &= ~CAP_TO_MASK(CAP_NET_RAW);
    return syscall(SYS_capset, &header, data) == 0;
}

int main(int argc, char *argv[])
{
    // Before any thread starts: the namespace and the capabilities are the calling thread's.
    const bool withoutIcmp = enterOwnNetwork() && dropRawSockets();
    QApplication app(argc, argv);
    TestReconnectNoIcmp test(withoutIcmp);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reconnectnoicmp.moc"
