#include "clickpanel.h"
#include "inifile.h"
#include "outputscanner.h"
#include "scriptedprompter.h"
#include "offlineform.h"
#include "simbox.h"
#include "tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The command runner and the scripts of the main window against a simulated box.
class TestTForm1Telnet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    SimBox m_box;
    std::unique_ptr<TForm1> m_w;

    // Position of each text in the box's Telnet log, -1 when missing.
    QList<qsizetype> logPositions(const QStringList &texts)
    {
        const QByteArray log = m_box.readLog("telnet.log");
        QList<qsizetype> positions;
        for (const QString &text : texts)
            positions << log.indexOf(text.toUtf8());
        return positions;
    }

    void writeScripts(const QByteArray &content)
    {
        QFile file(m_home.filePath("kvxscript.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    void initTestCase()
    {
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
        m_w = std::make_unique<TForm1>();
        m_w->ReconnectOnLoad = false;
        m_w->PingHost = [](const QString &address) {
            requireLoopback(address);
            return 64;
        };
        m_w->CfgBoxIP->setText(m_box.address());
        m_w->CfgPassT->setText("plover");
        m_w->CfgReconnectClick();
        QTRY_VERIFY(m_w->TelnetConnected && m_w->CommandDone); // the first prompt ended the login
        QVERIFY(m_w->RunTN->isEnabled());
    }

    void cleanupTestCase() { m_w.reset(); }

    void commandEndsOnItsMarker()
    {
        TForm1 &w = *m_w;
        QVERIFY(w.RunBoxCommand("ls /hdd/movie"));
        QVERIFY(w.CommandDone);
        QVERIFY(!w.WaitingForCommand);
        QVERIFY(w.TelnetPRT->toPlainText().contains(
            "-------------------- < Script > ----------------------------"));
        QVERIFY(w.TelnetPRT->toPlainText().contains("recordings.epl"));
        QVERIFY(!w.TelnetPRT->toPlainText().contains("plover"));
        QVERIFY(m_box.readLog("telnet.log").contains("ls /hdd/movie; echo \">>> DONE <<<\";"));
    }

    void boxQuestionsAreAnswered()
    {
        TForm1 &w = *m_w;
        QVERIFY(w.RunBoxCommand("umount /mnt/cf"));
        QVERIFY(w.RunBoxCommand("mke2fs /dev/hdc1")); // asks "? (y,n)" before it formats
        QVERIFY(m_box.waitForLog("box.log", "hdc1"));
    }

    void toolsLogAndPartitionScan()
    {
        TForm1 &w = *m_w;
        w.GroupBar1->setCurrentIndex(TForm1::AreaTelnet);
        w.ToolsMemo->clear();
        QVERIFY(w.RunBoxCommand("echo telnet-area"));
        QVERIFY(w.ToolsMemo->toPlainText().isEmpty());
        w.GroupBar1->setCurrentIndex(TForm1::AreaTools);
        QVERIFY(w.RunBoxCommand("echo tools-area"));
        QVERIFY(w.ToolsMemo->toPlainText().contains("tools-area"));
        w.Scanner->MtdScanActive = true;
        QVERIFY(w.RunBoxCommand("cat /proc/mtd"));
        w.Scanner->MtdScanActive = false;
        QCOMPARE(w.Scanner->MtdCramfs, 0);
        QCOMPARE(w.Scanner->MtdSquashfs, 1);
        QCOMPARE(w.Scanner->MtdJffs2, 2);
        QCOMPARE(w.Scanner->MtdWholeFlash, 4);
        w.GroupBar1->setCurrentIndex(TForm1::AreaTelnet);
    }

    void standardScriptsRunInDriveOrder()
    {
        writeScripts("[MOUNT USB PART1]\nLines=1\nLine1=echo usb-part1\n"
                     "[MOUNT USB DISC]\nLines=1\nLine1=echo usb-disc\n"
                     "[MOUNT CF]\nLines=2\nLine1=echo cf-one\nLine2=echo cf-two\n"
                     "[MOUNT HDD]\nLines=1\nLine1=echo hdd\n"
                     "[UNMOUNT USB]\nLines=1\nLine1=echo unmount-usb\n");
        TForm1 &w = *m_w;
        w.TelnetAction = 0;
        for (QCheckBox *box : {w.TN_USB, w.TN_CF, w.TN_HDD})
            box->setChecked(true);
        w.TN_TYP1->setChecked(true);
        w.RunTNClick();
        const QList<qsizetype> at = logPositions({"echo usb-part1", "echo cf-one", "echo cf-two",
                                                  "echo hdd"});
        QVERIFY(!at.contains(-1));
        QVERIFY(std::is_sorted(at.begin(), at.end()));
        QVERIFY(!m_box.readLog("telnet.log").contains("usb-disc"));

        w.TelnetAction = 1; // Unmount runs "UNMOUNT USB" whichever USB kind is chosen
        w.TN_CF->setChecked(false);
        w.TN_HDD->setChecked(false);
        w.RunTNClick();
        QVERIFY(m_box.readLog("telnet.log").contains("echo unmount-usb"));
    }

    void formatAsksFirst()
    {
        writeScripts("[FORMAT CF]\nLines=1\nLine1=echo formatting-cf\n");
        ScriptedPrompter prompter;
        TForm1 &w = *m_w;
        w.TelnetAction = 2;
        for (QCheckBox *box : {w.TN_USB, w.TN_CF, w.TN_HDD})
            box->setChecked(false);
        prompter.setNextAnswers({true}); // no drive ticked: asked all the same, nothing sent
        w.RunTNClick();
        w.TN_CF->setChecked(true);
        prompter.setNextAnswers({false});
        w.RunTNClick();
        QCOMPARE(prompter.shown.size(), 2);
        QCOMPARE(prompter.shown[0].text, QString("Letzte Chanche! Wirklich formatieren?"));
        QVERIFY(!m_box.readLog("telnet.log").contains("formatting-cf"));
    }

    void escapeEndsAHangingLineAndTheScriptGoesOn()
    {
        TForm1 &w = *m_w;
        QVERIFY(m_box.setFaults({"telnet-hang=sleepy"}));
        w.TNScript->setPlainText("echo sleepy\n\necho after-escape");
        bool waitedOnHangingLine = false;
        QTimer::singleShot(500, [&] {
            waitedOnHangingLine = w.WaitingForCommand;
            w.CommandAborted = true; // what Escape does during the wait
            m_box.setFaults({});     // the box finishes the line, then reads the next
        });
        w.RunTN2Click();
        QVERIFY(waitedOnHangingLine);
        QVERIFY(m_box.waitForLog("telnet.log", "echo after-escape"));
        QVERIFY(w.CommandDone);
    }

    void userScriptsKeepTheirLines()
    {
        writeScripts("[UserScripts]\nClean=2\n[Clean]\nLine1=rm -f /tmp/a\nLine2=sync\n");
        TForm1 &w = *m_w;
        w.CfgScriptListe2->clear();
        w.CfgScriptListe2->addItem("Clean");
        w.AskScriptName = [](const QString &) { return std::optional<QString>("clean"); };
        w.CfgScriptNeuClick(); // the name exists: its lines stay
        IniFile ini(m_home.filePath("kvxscript.ini"));
        QCOMPARE(ini.readInteger("UserScripts", "Clean", 0), 2);
        QCOMPARE(w.CfgScript2->toPlainText(), QString("rm -f /tmp/a\nsync"));

        w.AskScriptName = [](const QString &) { return std::optional<QString>("Backup"); };
        w.CfgScriptNeuClick();
        QCOMPARE(w.CfgScriptListe2->currentText(), QString("Backup"));
        QCOMPARE(w.TNScriptListe->count(), 2);
        w.CfgScript2->setPlainText("tar cvzf /var/tmp/b.tgz /var/share\nsync\nls");
        w.CfgScript2->document()->setModified(true);
        w.CfgScript2Exit();
        QCOMPARE(ini.readInteger("UserScripts", "Backup", 0), 3);
        QCOMPARE(ini.readString("Backup", "Line3"), QString("ls"));

        w.TNScriptListe->setCurrentIndex(1);
        w.TNScriptListeChange();
        QVERIFY(w.RunTN2->isEnabled());
        w.CfgScript2->clear();
        w.CfgScript2->document()->setModified(true);
        w.CfgScript2Exit(); // an empty script cannot be run
        w.TNScriptListeChange();
        QVERIFY(!w.RunTN2->isEnabled());
    }

    void droppedSessionIsShownAndEscapeStillEndsTheWait()
    {
        TForm1 &w = *m_w;
        QVERIFY(m_box.setFaults({"telnet-hang"}));
        QTimer::singleShot(300, [&] { m_box.stop(); });
        QTimer::singleShot(1500, [&] { w.CommandAborted = true; });
        QVERIFY(w.RunBoxCommand("sleep 1000"));
        QVERIFY(!w.TelnetConnected);
        QCOMPARE(w.TelnetLed->color(), QColor(255, 0, 0));
        QVERIFY(w.CfgProtokoll->toPlainText().contains("Telnet Disconnected"));
        QVERIFY(!w.RunTN->isEnabled());

        ScriptedPrompter prompter; // without a session nothing is sent and the caller stops
        QVERIFY(!w.RunBoxCommand("echo nobody"));
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(!w.WaitingForCommand);
        w.RunTN2Click();
        QCOMPARE(prompter.shown.last().text, QString("Telnet not connected!"));
    }
};

QTEST_MAIN(TestTForm1Telnet)
#include "tst_tform1telnet.moc"
