#include "app/clickpanel.h"
#include "app/inifile.h"
#include "app/outbar.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "offlineform.h"
#include "scriptedprompter.h"
#include "simbox.h"
#include "telnet/outputscanner.h"
#include "telnet/telnetarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The Telnet work area of the main window (runner, scripts, their pages) against a simulated
// box. Controls are found by their fixed names, as the language tables find them.
class TestTForm1Telnet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    SimBox m_box;
    std::unique_ptr<TForm1> m_w;

    template <typename T> T *control(const char *name) const
    {
        T *found = m_w->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    TelnetArea &area() const { return *m_w->telnetArea(); }

    // What the user does: Escape goes to the control that has the focus, or to the window.
    void pressEscape()
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_w.get(), Qt::Key_Escape);
    }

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

    QByteArray scriptFile() const
    {
        QFile file(m_home.filePath("kvxscript.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void answerScriptName(const QString &name)
    {
        area().askScriptName = [name](const QString &) { return std::optional<QString>(name); };
    }

private slots:
    void initTestCase()
    {
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
        m_w = std::make_unique<TForm1>();
        m_w->ReconnectOnLoad = false;
        m_w->connectionArea()->PingHost = [](const QString &address) {
            requireLoopback(address);
            return 64;
        };
        m_w->findChild<QLineEdit *>("CfgBoxIP")->setText(m_box.address());
        m_w->findChild<QLineEdit *>("CfgPassT")->setText("plover");
        m_w->CfgReconnectClick();
        // The first prompt ended the login.
        QTRY_VERIFY(m_w->TelnetConnected && area().CommandDone());
        QVERIFY(control<QPushButton>("RunTN")->isEnabled());
    }

    void cleanupTestCase() { m_w.reset(); }

    void commandEndsOnItsMarker()
    {
        TForm1 &w = *m_w;
        QVERIFY(w.RunBoxCommand("ls /hdd/movie"));
        QVERIFY(area().CommandDone());
        QVERIFY(!area().WaitingForCommand());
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
        area().setTelnetAction(TelnetArea::Mount);
        for (const char *name : {"TN_USB", "TN_CF", "TN_HDD"})
            control<QCheckBox>(name)->setChecked(true);
        control<QRadioButton>("TN_TYP1")->setChecked(true);
        m_w->RunTNClick();
        const QList<qsizetype> at
            = logPositions({"echo usb-part1", "echo cf-one", "echo cf-two", "echo hdd"});
        QVERIFY(!at.contains(-1));
        QVERIFY(std::is_sorted(at.begin(), at.end()));
        QVERIFY(!m_box.readLog("telnet.log").contains("usb-disc"));

        area().setTelnetAction(TelnetArea::Unmount); // "UNMOUNT USB" whichever USB kind
        control<QCheckBox>("TN_CF")->setChecked(false);
        control<QCheckBox>("TN_HDD")->setChecked(false);
        m_w->RunTNClick();
        QVERIFY(m_box.readLog("telnet.log").contains("echo unmount-usb"));
    }

    void formatAsksFirst()
    {
        writeScripts("[FORMAT CF]\nLines=1\nLine1=echo formatting-cf\n");
        ScriptedPrompter prompter;
        area().setTelnetAction(TelnetArea::Format);
        for (const char *name : {"TN_USB", "TN_CF", "TN_HDD"})
            control<QCheckBox>(name)->setChecked(false);
        prompter.setNextAnswers({true}); // no drive ticked: asked all the same, nothing sent
        m_w->RunTNClick();
        control<QCheckBox>("TN_CF")->setChecked(true);
        prompter.setNextAnswers({false});
        m_w->RunTNClick();
        QCOMPARE(prompter.shown.size(), 2);
        QCOMPARE(prompter.shown[0].text, QString("Letzte Chanche! Wirklich formatieren?"));
        QVERIFY(!m_box.readLog("telnet.log").contains("formatting-cf"));
    }

    // While a line hangs: the user sees the wait and its way out, cannot start a second
    // script, and a second command from elsewhere is refused, not sent. Escape ends only the
    // wait; the script goes on with its next line.
    void escapeEndsAHangingLineAndTheScriptGoesOn()
    {
        ScriptedPrompter prompter;
        QVERIFY(m_box.setFaults({"telnet-hang=sleepy"}));
        auto *runUser = control<QPushButton>("RunTN2");
        auto *runStandard = control<QPushButton>("RunTN");
        auto *hint = control<QLabel>("TNWaitHint");
        m_w->OutBar1->setActiveGroup(TForm1::AreaTelnet); // where the user starts a script
        QVERIFY(hint->isHidden());
        control<QPlainTextEdit>("TNScript")->setPlainText("echo sleepy\n\necho after-escape");
        bool waited = false;
        bool runsLocked = false;
        bool hintShown = false;
        bool secondRefused = false;
        QTimer unguarded; // a second line that did wait is ended as well, so a broken guard fails
        unguarded.setSingleShot(true);
        connect(&unguarded, &QTimer::timeout, this, [&] { pressEscape(); });
        QTimer::singleShot(500, [&] {
            waited = area().WaitingForCommand();
            runsLocked = !runUser->isEnabled() && !runStandard->isEnabled();
            hintShown = hint->isVisibleTo(m_w.get()) && hint->text() == m_w->GetText("WaitEscape")
                        && !hint->text().isEmpty();
            if (const QByteArray shot = qgetenv("KVX_TELNET_WAIT_SHOT"); !shot.isEmpty())
                m_w->grab().save(QString::fromLocal8Bit(shot));
            unguarded.start(3000);
            secondRefused = !m_w->RunBoxCommand("echo second-command");
            unguarded.stop();
            pressEscape();
            m_box.setFaults({}); // the box finishes the line, then reads the next
        });
        m_w->RunTN2Click();
        QVERIFY(waited);
        QVERIFY(runsLocked);
        QVERIFY(hintShown);
        QVERIFY(secondRefused);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].text, m_w->GetText("CommandBusy"));
        QVERIFY(m_box.waitForLog("telnet.log", "echo after-escape"));
        QVERIFY(!m_box.readLog("telnet.log").contains("second-command"));
        QTRY_VERIFY(area().CommandDone());
        QVERIFY(hint->isHidden());
        QVERIFY(runStandard->isEnabled());
    }

    // A lone "&" at the end and a trailing comment would each swallow the end marker; the
    // other lines go out byte for byte as typed.
    void linesThatWouldHideTheMarkerStillEnd()
    {
        control<QPlainTextEdit>("TNScript")
            ->setPlainText("echo bg-job &\necho noted # why\n# only a comment\necho 'a # b'");
        bool escaped = false;
        QTimer guard; // a hanging line would otherwise wait for ever: Escape, and the test fails
        connect(&guard, &QTimer::timeout, this, [&] {
            escaped = true;
            pressEscape();
        });
        guard.start(10000);
        m_w->RunTN2Click();
        guard.stop();
        QVERIFY(!escaped);
        const QByteArray log = m_box.readLog("telnet.log");
        QVERIFY(log.contains("echo bg-job & true; echo \">>> DONE <<<\";"));
        QVERIFY(log.contains("echo noted; echo \">>> DONE <<<\";"));
        QVERIFY(!log.contains("only a comment"));
        QVERIFY(log.contains("echo 'a # b'; echo \">>> DONE <<<\";"));
    }

    void userScriptsKeepTheirLines()
    {
        writeScripts("[UserScripts]\nClean=2\n[Clean]\nLine1=rm -f /tmp/a\nLine2=sync\n");
        auto *names = control<QComboBox>("CfgScriptListe2");
        auto *memo = control<QPlainTextEdit>("CfgScript2");
        area().loadScripts();
        answerScriptName("clean");
        m_w->CfgScriptNeuClick(); // the name exists: its lines stay
        App::IniFile ini(m_home.filePath("kvxscript.ini"));
        QCOMPARE(ini.readInteger("UserScripts", "Clean", 0), 2);
        QCOMPARE(memo->toPlainText(), QString("rm -f /tmp/a\nsync"));

        answerScriptName("Backup "); // stored and listed without the blank
        m_w->CfgScriptNeuClick();
        QCOMPARE(names->currentText(), QString("Backup"));
        QCOMPARE(control<QComboBox>("TNScriptListe")->count(), 2);
        // The line break after the last line adds no empty line.
        memo->setPlainText("tar cvzf /var/tmp/b.tgz /var/share\nsync\nls\n");
        memo->document()->setModified(true);
        m_w->CfgScript2Exit();
        memo->document()->setModified(true);
        m_w->CfgScript2Exit(); // a second save replaces, it does not add
        QCOMPARE(ini.readInteger("UserScripts", "Backup", 0), 3);
        QCOMPARE(ini.readString("Backup", "Line3"), QString("ls"));
        QCOMPARE(scriptFile().count("[Backup]"), 1);

        auto *runNames = control<QComboBox>("TNScriptListe");
        runNames->setCurrentIndex(1);
        m_w->TNScriptListeChange();
        QVERIFY(control<QPushButton>("RunTN2")->isEnabled());
        memo->clear();
        memo->document()->setModified(true);
        m_w->CfgScript2Exit(); // an empty script cannot be run
        m_w->TNScriptListeChange();
        QVERIFY(!control<QPushButton>("RunTN2")->isEnabled());
    }

    // Names that would share a section with a standard script or the registry, or be read
    // back as another key or section, are refused before anything is written.
    void namesThatWouldLoseLinesAreRefused()
    {
        writeScripts("[MOUNT HDD]\nLines=1\nLine1=mount /dev/hda1 /hdd\n"
                     "[UserScripts]\nClean=1\n[Clean]\nLine1=sync\n");
        area().loadScripts();
        const QByteArray before = scriptFile();
        ScriptedPrompter prompter;
        const QStringList names{"MOUNT HDD", " mount hdd", "UserScripts", "a=b", "[x", "x]"};
        for (const QString &name : names) {
            answerScriptName(name);
            m_w->CfgScriptNeuClick();
        }
        QCOMPARE(prompter.shown.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(prompter.shown[i].text, m_w->GetText("BadScriptName").arg(names[i].trimmed()));
        QCOMPARE(scriptFile(), before);
        QCOMPARE(control<QComboBox>("CfgScriptListe2")->count(), 1);
    }

    // Each refill of the Telnet page's list shows and runs the script it selects.
    void whatIsShownIsWhatRuns()
    {
        writeScripts("[UserScripts]\nAlpha=1\nBeta=1\n[Alpha]\nLine1=echo alpha-runs\n"
                     "[Beta]\nLine1=echo beta-runs\n");
        area().loadScripts();
        m_w->OutBar1->setActiveGroup(TForm1::AreaTelnet);
        m_w->OutBar1->clickItem(TForm1::AreaTelnet, 3);
        auto *runNames = control<QComboBox>("TNScriptListe");
        auto *shown = control<QPlainTextEdit>("TNScript");
        QCOMPARE(runNames->currentText(), QString("Alpha"));
        QCOMPARE(shown->toPlainText(), QString("echo alpha-runs"));
        QVERIFY(control<QPushButton>("RunTN2")->isEnabled());

        runNames->setCurrentIndex(1);
        m_w->TNScriptListeChange();
        auto *configNames = control<QComboBox>("CfgScriptListe2");
        configNames->setCurrentIndex(1);
        ScriptedPrompter prompter;
        prompter.setNextAnswers({true});
        m_w->CfgScriptDelClick(); // Beta goes; the Telnet page falls back to Alpha
        QCOMPARE(runNames->currentText(), QString("Alpha"));
        QCOMPARE(shown->toPlainText(), QString("echo alpha-runs"));
        m_w->RunTN2Click();
        QVERIFY(m_box.waitForLog("telnet.log", "echo alpha-runs"));
        QVERIFY(!m_box.readLog("telnet.log").contains("beta-runs"));
    }

    void droppedSessionIsShownAndEscapeStillEndsTheWait()
    {
        TForm1 &w = *m_w;
        QVERIFY(m_box.setFaults({"telnet-hang"}));
        QTimer::singleShot(300, [&] { m_box.stop(); });
        QTimer::singleShot(1500, [&] { pressEscape(); });
        QVERIFY(w.RunBoxCommand("sleep 1000"));
        QVERIFY(!w.TelnetConnected);
        QCOMPARE(w.TelnetLed->color(), QColor(255, 0, 0));
        QVERIFY(w.findChild<QPlainTextEdit *>("CfgProtokoll")
                    ->toPlainText()
                    .contains("Telnet Disconnected"));
        QVERIFY(!control<QPushButton>("RunTN")->isEnabled());

        ScriptedPrompter prompter; // without a session nothing is sent and the caller stops
        QVERIFY(!w.RunBoxCommand("echo nobody"));
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(!area().WaitingForCommand());
        w.RunTN2Click();
        QCOMPARE(prompter.shown.last().text, QString("Telnet not connected!"));
    }
};

QTEST_MAIN(TestTForm1Telnet)
#include "tst_tform1telnet.moc"
