/*
 * Tests TSucheIPDlg, the dialog that sweeps the local /24 and hands back a chosen address, and the
 * ConnectionArea buttons that call a search. init gives each test a fresh dialog with its own
 * FakePinger and FakeResolver, so echoes and names are scripted and counted, and no packet leaves
 * the process. cleanup destroys the dialog before the next init replaces the fakes it points to.
 * The tests drive the dialog through its slot methods and its named child widgets, and a
 * ScriptedPrompter records the messages it shows.
 */
#include "connection/connectionarea.h"
#include "connection/tsucheipdlg.h"
#include "fakesweep.h"
#include "scriptedprompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <QSignalSpy>
#include <QTest>

using namespace Connection;

namespace {

// An answered echo with the given round trip in milliseconds and TTL, with the second member
// value-initialised.
EchoResult answer(int ms, int ttl)
{
    return EchoResult{true, {}, ms, ttl};
}

} // namespace

// The search dialog with fake echoes and names: no packet leaves the test.
class TestSucheIPDlg : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_pinger = std::make_unique<FakePinger>();
        m_resolver = std::make_unique<FakeResolver>();
        // The dialog gets raw pointers from get(), so the fakes must outlive it within each test.
        m_dlg = std::make_unique<TSucheIPDlg>();
        m_dlg->setPinger(m_pinger.get());
        m_dlg->setResolver(m_resolver.get());
    }
    // Resetting only the dialog here keeps it from outliving the fakes it points to; the fakes
    // themselves are replaced at the next init.
    void cleanup() { m_dlg.reset(); }

    // The whole run: corrected range, busy state with close refused, rows, the pre-selected
    // row that still needs a click for OK, and the double-click that accepts it.
    void scanListsAndHandsOver()
    {
        // Three hosts answer. 141's name contains "Router", 145's contains "Korvex", and 148
        // resolves to an empty name.
        m_pinger->answers.insert("127.0.0.141", answer(0, 64));
        m_pinger->answers.insert("127.0.0.145", answer(7, 63));
        m_pinger->answers.insert("127.0.0.148", answer(2, 64));
        m_resolver->names.insert("127.0.0.141", "gateway-Router");
        m_resolver->names.insert("127.0.0.145", "Korvex-Box.lan");
        m_resolver->names.insert("127.0.0.148", "");
        TSucheIPDlg &dlg = *m_dlg;
        dlg.setTarget("Korvex");
        // The local address fills the Basis field with "127.0.0." and makes 140 the own host,
        // which is never pinged.
        dlg.setLocalAddress("127.0.0.140");
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("IP Adresse suchen Korvex"));
        QCOMPARE(dlg.findChild<QLineEdit *>("Basis")->text(), QStringLiteral("127.0.0."));
        dlg.findChild<QLineEdit *>("Von")->setText("0");
        dlg.findChild<QLineEdit *>("Bis")->setText("300");
        QSignalSpy ended(&dlg, &TSucheIPDlg::scanEnded);
        // StartClick writes the clamped range back into the fields: 0..300 becomes 1..254.
        dlg.StartClick();
        QCOMPARE(dlg.findChild<QLineEdit *>("Von")->text(), QStringLiteral("1"));
        QCOMPARE(dlg.findChild<QLineEdit *>("Bis")->text(), QStringLiteral("254"));
        QVERIFY(dlg.scanning());
        QCOMPARE(dlg.findChild<QPushButton *>("Start")->text(), QStringLiteral("Abbruch"));
        QVERIFY(!dlg.findChild<QPushButton *>("OKBtn")->isEnabled()
                && !dlg.findChild<QPushButton *>("CancelBtn")->isEnabled());
        QVERIFY(!dlg.close()); // refused while scanning
        dlg.reject();          // Escape: refused too
        QVERIFY(dlg.isVisible());
        QVERIFY(ended.wait(5000));
        QVERIFY(!dlg.scanning());
        QCOMPARE(dlg.findChild<QPushButton *>("Start")->text(), QStringLiteral("Suche"));
        // That is 252 echoes: hosts 1..254 minus own host 140 and host 127.
        QCOMPARE(m_pinger->pinged.size(), 252);
        QVERIFY(!m_pinger->pinged.contains("127.0.0.140"));

        QCOMPARE(dlg.findChild<QTreeWidget *>("Tabelle")->topLevelItemCount(), 3);
        // Rows follow host order (141, 145, 148), so 145 is row 1; its columns are address, time,
        // TTL and name.
        const QTreeWidgetItem *box = dlg.findChild<QTreeWidget *>("Tabelle")->topLevelItem(1);
        QCOMPARE(QStringList({box->text(0), box->text(1), box->text(2), box->text(3)}),
                 QStringList({"127.0.0.145", "7", "63", "Korvex-Box.lan"}));
        QCOMPARE(dlg.findChild<QTreeWidget *>("Tabelle")->topLevelItem(0)->text(1),
                 QStringLiteral("<1"));
        // The row whose name matches the target "Korvex" is made current, yet OK stays disabled
        // until the table is clicked.
        QCOMPARE(dlg.findChild<QTreeWidget *>("Tabelle")->currentItem(), box);
        QVERIFY(!dlg.findChild<QPushButton *>("OKBtn")->isEnabled());
        QVERIFY(dlg.findChild<QPushButton *>("CancelBtn")->isEnabled());
        dlg.TabelleClick();
        QVERIFY(dlg.findChild<QPushButton *>("OKBtn")->isEnabled());
        // The double-click accepts the dialog, and chosenAddress then returns the current row's
        // address.
        dlg.TabelleDblClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.chosenAddress(), std::optional<QString>("127.0.0.145"));

        // A second showing starts empty.
        dlg.setTarget("ROUTER");
        // Showing the dialog again clears the table and the previous choice. With target "ROUTER",
        // "gateway-Router" at 141 is pre-selected, because case is ignored.
        dlg.show();
        QCOMPARE(dlg.findChild<QTreeWidget *>("Tabelle")->topLevelItemCount(), 0);
        QCOMPARE(dlg.chosenAddress(), std::nullopt);
        dlg.StartClick();
        QVERIFY(ended.wait(5000));
        QCOMPARE(dlg.findChild<QTreeWidget *>("Tabelle")->currentItem()->text(0),
                 QStringLiteral("127.0.0.141"));
        dlg.reject();
        QCOMPARE(dlg.chosenAddress(), std::nullopt);
    }

    void stopEndsTheScan()
    {
        // Echoes are held, and the range is limited to 141..149; the second StartClick, on the
        // button now labelled "Abbruch", stops the scan.
        m_pinger->hold = true;
        m_pinger->answers.insert("127.0.0.141", answer(1, 64));
        m_dlg->setLocalAddress("127.0.0.140");
        m_dlg->show();
        m_dlg->findChild<QLineEdit *>("Von")->setText("141");
        m_dlg->findChild<QLineEdit *>("Bis")->setText("149");
        m_dlg->StartClick();
        m_pinger->release(); // 141 answers; its name is still awaited at the stop
        m_dlg->StartClick(); // "Abbruch"
        QVERIFY(!m_dlg->scanning());
        QCOMPARE(m_dlg->findChild<QLabel *>("Info")->text(), QStringLiteral("Scanning canceled!"));
        QCOMPARE(m_dlg->findChild<QPushButton *>("Start")->text(), QStringLiteral("Suche"));
        // The row for 141 stays although its name lookup had not finished.
        QCOMPARE(m_dlg->findChild<QTreeWidget *>("Tabelle")->topLevelItemCount(), 1);
        QVERIFY(m_dlg->findChild<QPushButton *>("CancelBtn")->isEnabled());
        // Once the scan has stopped, close is no longer refused.
        QVERIFY(m_dlg->close());
    }

    // Without ICMP every host would look silent: the user is told instead, and nothing runs.
    void noIcmpIsReported()
    {
        ScriptedPrompter prompter;
        // The fake reports that ICMP is not permitted; the message shown carries that reason, and
        // no echo is sent.
        m_pinger->permitted = false;
        m_dlg->setLocalAddress("127.0.0.140");
        m_dlg->show();
        m_dlg->StartClick();
        QVERIFY(!m_dlg->scanning());
        QVERIFY(m_pinger->pinged.isEmpty());
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(prompter.shown.first().text.startsWith(QStringLiteral("Ping nicht möglich")));
        QVERIFY(prompter.shown.first().text.contains(QStringLiteral("Operation not permitted")));
    }

    void noLocalAddress()
    {
        ScriptedPrompter prompter;
        // With no local address the Basis field stays empty, and Start only shows a message.
        m_dlg->setLocalAddress("");
        m_dlg->show();
        QVERIFY(m_dlg->findChild<QLineEdit *>("Basis")->text().isEmpty());
        m_dlg->StartClick();
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(prompter.shown.first().text.startsWith(
            QStringLiteral("Keine Locale IP-Adresse gefunden!")));
        QVERIFY(m_pinger->pinged.isEmpty());
    }

    // The hidden trace: armed by a double-click on "bis", run by one on "Adressraum".
    void traceListsHops()
    {
        int probes = 0;
        // hopProbe replaces the real probe: hop 2 stays silent and is listed as "*", and hop 3
        // reaches the target given by askHostName.
        m_dlg->hopProbe = [&probes](const QString &target, int ttl) {
            ++probes;
            TraceHop hop;
            hop.answered = ttl != 2;
            hop.reachedTarget = ttl == 3;
            hop.address = ttl == 3 ? target : QStringLiteral("127.0.0.14%1").arg(ttl);
            return hop;
        };
        // askHostName supplies the target of the trace, so no input is needed from the user.
        m_dlg->askHostName = [] { return QStringLiteral("127.0.0.149"); };
        m_dlg->show();
        // Before it is armed, a double-click on the EasterEgg label runs no probe.
        m_dlg->EasterEggDblClick();
        QCOMPARE(probes, 0); // not armed
        // The double-click on Label3 arms the trace, which shows as EasterEgg turning red.
        QTest::mouseDClick(m_dlg->findChild<QLabel *>("Label3"), Qt::LeftButton);
        QCOMPARE(m_dlg->findChild<QLabel *>("EasterEgg")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));
        m_dlg->EasterEggDblClick();
        QCOMPARE(probes, 3);
        const QTreeWidget *rows = m_dlg->findChild<QTreeWidget *>("Tabelle");
        QCOMPARE(rows->topLevelItemCount(), 3);
        QCOMPARE(rows->topLevelItem(1)->text(0), QStringLiteral("*"));
        QCOMPARE(rows->topLevelItem(2)->text(0), QStringLiteral("127.0.0.149"));
        QCOMPARE(rows->topLevelItem(2)->text(2), QStringLiteral("3/3"));
        QVERIFY(!m_dlg->scanning());
    }

    // "Suchen" puts the chosen address into its field and marks it for saving.
    void handOverToTheNetworkPage()
    {
        // ConnectionArea is built with default dependencies. searchAddress replaces the search
        // dialog: it receives the target and the first local address and returns the scripted
        // result.
        ConnectionArea area(ConnectionArea::Dependencies{});
        area.setLocalAddresses({"127.0.0.142"});
        QStringList calls;
        std::optional<QString> found = QStringLiteral("127.0.0.145");
        area.searchAddress = [&](const QString &target, const QString &local) {
            calls.append(target + "@" + local);
            return found;
        };
        area.CfgSucheBoxClick();
        QCOMPARE(area.page()->findChild<QLineEdit *>("CfgBoxIP")->text(),
                 QStringLiteral("127.0.0.145"));
        QVERIFY(area.page()->findChild<QLineEdit *>("CfgBoxIP")->isModified());
        found.reset();
        // An empty result leaves the router field empty.
        area.CfgSucheRouterClick();
        QVERIFY(area.page()->findChild<QLineEdit *>("CfgRouterIP")->text().isEmpty());
        // The box search asks for "Korvex" and the router search for "ROUTER", both from the
        // area's local address.
        QCOMPARE(calls, QStringList({"Korvex@127.0.0.142", "ROUTER@127.0.0.142"}));
    }

private:
    std::unique_ptr<FakePinger> m_pinger;
    std::unique_ptr<FakeResolver> m_resolver;
    // Declared last, the dialog is also destroyed first when the test object goes, before the
    // fakes.
    std::unique_ptr<TSucheIPDlg> m_dlg;
};

QTEST_MAIN(TestSucheIPDlg)
#include "tst_sucheipdlg.moc"
