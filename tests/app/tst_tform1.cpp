/*
 * Drives the main window through Qt Test: start-up defaults, stored language, navigation memory,
 * area contents, resize scaling, log trimming, message-box wording, activation reloads, clock and
 * keep-alive ticks, Escape, indicator clicks and the exit button. Each test builds a window and
 * calls keepOffline on it. It then steps the window by calling its handlers or clicking controls,
 * and reads back public fields and named child controls. The home variable points at a temporary
 * directory, so tests that need settings write kvx.ini there. init deletes that file and clears
 * the global abort flag before each test.
 */
#include "app/clickpanel.h"
#include "app/inifile.h"
#include "app/kvxwindows.h"
#include "app/lineshape.h"
#include "app/messagebox.h"
#include "app/outbar.h"
#include "app/panelstatusbar.h"
#include "app/settingsbinding.h"
#include "app/tform1.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "ftp/tprogressfrm.h"
#include "i18n/languageapplier.h"
#include "i18n/languagedispatcher.h"
#include "offlineform.h"
#include "scriptedprompter.h"
#include "telnet/telnetarea.h"
#include "telnet/telnetsession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// The main window's frame: start-up, navigation, clock, resize, Escape, indicators.
// A control of the window, found by its name.
template <typename W> W *control(const TForm1 &window, const char *name)
{
    // Looks the child up by object name through findChild, so it returns null when no descendant
    // of type W carries that name.
    return window.findChild<W *>(QLatin1String(name));
}

// Each private slot is one test case that QTEST_MAIN runs in declaration order, with init before
// each one.
class TestTForm1 : public QObject
{
    Q_OBJECT

private:
    // Temporary directory used as the program's home for the whole run; it lives as long as the
    // test object, so files written in it persist between tests until init removes them.
    QTemporaryDir m_home;

    // Replaces kvx.ini in the temporary home with the given bytes, truncating earlier content, so
    // the next window constructed reads exactly this text.
    void writeIni(const QByteArray &content)
    {
        QFile file(m_home.filePath("kvx.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Gathers the object names of pages whose tabs are shown, in tab order; a single name means
    // only that page of the area is reachable.
    static QStringList visibleTabs(QTabWidget *control)
    {
        QStringList tabs;
        for (int i = 0; i < control->count(); ++i) {
            if (control->isTabVisible(i))
                tabs << control->widget(i)->objectName();
        }
        return tabs;
    }

private slots:
    // Set once before any test, so every window built later finds its ini files under the
    // temporary directory.
    void initTestCase() { qputenv("KVX_HOME", m_home.path().toLocal8Bit()); }

    void init()
    {
        // Deleting the file returns each test to built-in defaults; tests that need settings write
        // it afresh.
        QFile::remove(m_home.filePath("kvx.ini"));
        // The flag is global and raised by the exit button and by Escape, so it must be cleared or
        // one test's abort would leak into the next.
        AbortRequested = false;
    }

    void windowsAreCreatedInTheirOrder()
    {
        // CreateKvxWindows builds the main window with its dialogs as children; the unique_ptr
        // owns the main window, so deleting it at the end also deletes those dialogs.
        const KvxWindows windows = CreateKvxWindows();
        const std::unique_ptr<TForm1> main(windows.Form1);
        keepOffline(*main);
        QCOMPARE(main->windowTitle(), QString("KVX v1.3 (Preview)"));
        QCOMPARE(main->size(), QSize(800, 601));
        QCOMPARE(main->minimumSize(), QSize(800, 600));
        QStringList order;
        // Only children that are top-level windows count, and QObject::children keeps insertion
        // order, so the list shows the order in which the dialogs were parented.
        for (QObject *child : main->children()) {
            if (auto *dialog = qobject_cast<QWidget *>(child); dialog && dialog->isWindow())
                order << dialog->metaObject()->className();
        }
        QCOMPARE(order, QStringList({"TSucheIPDlg", "TEditDlg", "TGetPathDlg", "TOverwriteDlg",
                                     "TEditorFrm", "TAttributeDlg", "TRecEditDlg", "TUpDownDlg",
                                     "TRC_Frame", "TSetEditFrm", "TWebifDlg", "TProgressFrm"}));
        QCOMPARE(main->findChild<QWidget *>("TAttributeDlg")->windowTitle(),
                 QString("File Attribute"));
        // The progress form must be a direct child of the main window, not nested inside another
        // dialog.
        QVERIFY(main->findChild<TProgressFrm *>(QString(), Qt::FindDirectChildrenOnly));
    }

    void startsInGermanOnTheNetworkPageWithDefaults()
    {
        // The window is never shown; FormActivate is called by hand to run the first-activation
        // load.
        TForm1 w;
        keepOffline(w);
        w.FormActivate();
        QCOMPARE(w.OutBar1->activeGroup(), 0);
        QCOMPARE(w.GroupBar1->currentIndex(), 0);
        // At start only the network page of the configuration area is visible.
        QCOMPARE(visibleTabs(w.PageControlCfg), QStringList({"TabCfgLan"}));
        QCOMPARE(w.PageControlCfg->tabText(0), QString("Netzwerk"));
        QCOMPARE(w.findChild<QComboBox *>("CfgLang")->currentIndex(), 0);
        QCOMPARE(w.GetText("LanOK"), QString("Netzwerk OK"));
        QCOMPARE(w.findChild<QLineEdit *>("CfgBoxIP")->text(), QString("192.168.0.123"));
        QCOMPARE(w.findChild<QLineEdit *>("CfgRouterIP")->text(), QString());
        QCOMPARE(w.findChild<QLineEdit *>("CfgNameT")->text(), QString("root"));
        QCOMPARE(w.findChild<QLineEdit *>("CfgPassT")->text(), QString());
        QCOMPARE(w.findChild<QLineEdit *>("CfgPassF")->text(), QString("plover"));
        QVERIFY(w.findChild<QRadioButton *>("CfgV1")->isChecked());
        QVERIFY(w.findChild<QCheckBox *>("FTPHold")->isChecked());
        QVERIFY(!w.findChild<QCheckBox *>("CfgHDD")->isChecked()
                && !w.findChild<QCheckBox *>("CfgCF")->isChecked()
                && !w.findChild<QCheckBox *>("CfgUSB")->isChecked());
        QCOMPARE(w.findChild<QLineEdit *>("PathRecordings")->text(), QString("/mnt/hd"));
        QVERIFY(!w.findChild<QLineEdit *>("PathRecordings")->isEnabled());
        QCOMPARE(w.findChild<QLineEdit *>("WebPort")->text(), QString("80"));
        // Crossover: the direct line only; no router.
        QVERIFY(!w.findChild<LineShape *>("CfgK0")->isHidden());
        QVERIFY(w.findChild<LineShape *>("CfgK1")->isHidden()
                && w.findChild<QLabel *>("CfgImage3")->isHidden()
                && w.findChild<QLineEdit *>("CfgRouterIP")->isHidden());
        QCOMPARE(w.StatusBar1->panelText(2), QString("FTP not connected"));
        QCOMPARE(w.FtpLed->color(), QColor(255, 0, 0));
        // The indicators sit at the left edge of their panels.
        QCOMPARE(w.FtpLed->geometry().left(), 250 + 70 + 4);
        QCOMPARE(w.TelnetLed->geometry().left(), 250 + 70 + 160 + 4);
        QCOMPARE(w.TelnetLed->width(), 12);
        // Vertically the indicator keeps 4 pixels above and 2 below inside the status bar.
        QCOMPARE(w.FtpLed->geometry().top(), 4);
        QCOMPARE(w.FtpLed->height(), w.StatusBar1->height() - 6);
    }

    void languageStoredAtStartIsApplied_data()
    {
        // Rows pair a stored Language value with the combo index and texts it must produce; values
        // outside the table or not numeric fall back to German, index 0.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("combo");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("lanOk");
        QTest::newRow("English") << QByteArray("1") << 1 << "Network"
                                 << "Network OK";
        QTest::newRow("Czech") << QByteArray("7") << 7 << QString::fromUtf8("Síť")
                               << QString::fromUtf8("Síť je OK!");
        QTest::newRow("out of range stays German") << QByteArray("99") << 0 << "Netzwerk"
                                                   << "Netzwerk OK";
        QTest::newRow("garbage stays German") << QByteArray("x") << 0 << "Netzwerk"
                                              << "Netzwerk OK";
    }

    void languageStoredAtStartIsApplied()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, combo);
        QFETCH(QString, caption);
        QFETCH(QString, lanOk);
        // Only the Language key is written; translated texts must be in place right after
        // construction, while the combo takes the stored value only once FormActivate runs.
        writeIni("[System]\nLanguage=" + stored + "\n");
        TForm1 w;
        keepOffline(w);
        QCOMPARE(w.PageControlCfg->tabText(0), caption);
        QCOMPARE(w.GetText("LanOK"), lanOk);
        w.FormActivate();
        QCOMPARE(w.findChild<QComboBox *>("CfgLang")->currentIndex(), combo);
    }

    void everyTableRowNamesAControl()
    {
        TForm1 w;
        keepOffline(w);
        // Applies every language in turn; each name in the table must resolve to a control whose
        // kind can take text, and the joined lists name any offenders in the failure message.
        const I18n::LanguageTable *table = w.languages()->table("TForm1");
        QVERIFY(table);
        for (int language = 1; language <= I18n::languageCount; ++language) {
            const I18n::ApplyReport report = I18n::applyLanguageTable(&w, *table, language);
            QVERIFY2(report.missing.isEmpty(), qPrintable(report.missing.join(", ")));
            QVERIFY2(report.unsupported.isEmpty(), qPrintable(report.unsupported.join(", ")));
        }
    }

    void eachAreaRemembersItsLastItem()
    {
        TForm1 w;
        keepOffline(w);
        // clickItem(group, item) picks item 2 of group 0, the configuration area, which shows the
        // script page and hides the others.
        w.OutBar1->clickItem(0, 2);
        QCOMPARE(w.PageControlCfg->currentWidget(), w.TabCfgScript);
        QCOMPARE(visibleTabs(w.PageControlCfg), QStringList({"TabCfgScript"}));
        w.OutBar1->setActiveGroup(TForm1::AreaFtp);
        QCOMPARE(w.GroupBar1->currentIndex(), int(TForm1::AreaFtp));
        QCOMPARE(control<QTabWidget>(w, "PageControlFTP")->currentWidget(),
                 control<QWidget>(w, "TabCommander")); // first visit: item 0
        w.OutBar1->clickItem(TForm1::AreaFtp, 1);
        QCOMPARE(control<QTabWidget>(w, "PageControlFTP")->currentWidget(),
                 control<QWidget>(w, "TabRecordings"));
        // Switching away and back restores the page each area last showed, not item 0.
        w.OutBar1->setActiveGroup(TForm1::AreaConfig);
        QCOMPARE(w.PageControlCfg->currentWidget(), w.TabCfgScript);
        w.OutBar1->setActiveGroup(TForm1::AreaFtp);
        QCOMPARE(control<QTabWidget>(w, "PageControlFTP")->currentWidget(),
                 control<QWidget>(w, "TabRecordings"));
        // The per-area memory holds 2 for the configuration area and 1 for the FTP area; areas
        // never clicked keep 0.
        QCOMPARE(w.GroupItemIndex, (std::array<int, 5>{2, 0, 0, 1, 0}));
        // Item 0 of the tools area, taken on a first visit, maps to the TabTools2 page.
        w.OutBar1->setActiveGroup(TForm1::AreaTools);
        QCOMPARE(visibleTabs(control<QTabWidget>(w, "PageControlTools")),
                 QStringList({"TabTools2"}));
    }

    void toolsAddonsItemRefreshesTheList()
    {
        TForm1 w;
        keepOffline(w);
        w.OutBar1->setActiveGroup(TForm1::AreaTools);
        QCOMPARE(control<QTabWidget>(w, "PageControlTools")->currentWidget(),
                 control<QWidget>(w, "TabTools2"));
        // Item 4 of the tools area opens TabTools7 and leaves it as the only visible page.
        w.OutBar1->clickItem(TForm1::AreaTools, 4);
        QCOMPARE(control<QTabWidget>(w, "PageControlTools")->currentWidget(),
                 control<QWidget>(w, "TabTools7"));
        QCOMPARE(visibleTabs(control<QTabWidget>(w, "PageControlTools")),
                 QStringList({"TabTools7"}));
    }

    void telnetAreaFollowsTheConfiguredDrives()
    {
        TForm1 w;
        keepOffline(w);
        // Telnet drive boxes and partition-type radios are looked up by name before any
        // interaction; all five must exist.
        auto *usb = w.findChild<QCheckBox *>("TN_USB");
        auto *cf = w.findChild<QCheckBox *>("TN_CF");
        auto *hdd = w.findChild<QCheckBox *>("TN_HDD");
        auto *disc = w.findChild<QRadioButton *>("TN_TYP0");
        auto *part1 = w.findChild<QRadioButton *>("TN_TYP1");
        QVERIFY(usb && cf && hdd && disc && part1);
        // The configured drives decide which Telnet drive boxes are enabled each time the Telnet
        // area is entered.
        w.findChild<QCheckBox *>("CfgHDD")->setChecked(true);
        w.findChild<QCheckBox *>("CfgUSB")->setChecked(true);
        w.OutBar1->setActiveGroup(TForm1::AreaTelnet);
        // Ticking the USB box enables both type choices.
        usb->click(); // ticked: the USB type may be chosen
        QVERIFY(disc->isEnabled() && part1->isEnabled());
        w.OutBar1->setActiveGroup(TForm1::AreaConfig);
        // Unticking the USB drive in the configuration area and re-entering Telnet disables and
        // unticks the USB box and takes the type choices with it; HDD stays enabled, and CF was
        // never configured, so it stays disabled.
        w.findChild<QCheckBox *>("CfgUSB")->setChecked(false);
        w.OutBar1->setActiveGroup(TForm1::AreaTelnet);
        QVERIFY(hdd->isEnabled());
        QVERIFY(!usb->isEnabled() && !usb->isChecked());
        QVERIFY(!cf->isEnabled());
        QVERIFY(!disc->isEnabled() && !part1->isEnabled()); // unticked with its box

        // Item 2 sets the pending Telnet action to 2 and shows the format title with its German
        // warning as three memo lines.
        w.OutBar1->clickItem(TForm1::AreaTelnet, 2);
        QCOMPARE(w.telnetArea()->TelnetAction(), 2);
        QCOMPARE(w.findChild<QLabel *>("TitelTN")->text(), QString("Format"));
        QCOMPARE(
            w.findChild<QPlainTextEdit *>("MemoTN")->toPlainText().split('\n'),
            QStringList(
                {QString::fromUtf8("ACHTUNG: Alle Dateien auf dem Datenträger gehen verloren!"),
                 QString::fromUtf8(
                     "Achten Sie darauf, dass sich das aktive Image und benötigte Dateien"),
                 QString::fromUtf8(
                     "nicht auf dem Laufwerk befinden, welches Sie formatieren wollen!")}));

        // Script names added to the configuration list are copied into the Telnet script list when
        // item 3 opens the script page.
        w.findChild<QComboBox *>("CfgScriptListe2")->addItems({"Backup", "Clean"});
        w.OutBar1->clickItem(TForm1::AreaTelnet, 3);
        QCOMPARE(w.findChild<QTabWidget *>("PageControlTN")->currentWidget()->objectName(),
                 QString("TabTN2"));
        auto *names = w.findChild<QComboBox *>("TNScriptListe");
        QCOMPARE(names->count(), 2);
        QCOMPARE(names->itemText(1), QString("Clean"));
    }

    void ftpAreaWithoutSession()
    {
        TForm1 w;
        keepOffline(w);
        // A leftover entry shows that entering the FTP area clears the remote listing.
        new QTreeWidgetItem(control<QTreeWidget>(w, "ListFTP"), {"stale"});
        // With a drive configured but no session, the remote list and upload stay disabled while
        // the local movie path remains editable.
        w.findChild<QCheckBox *>("CfgHDD")->setChecked(true);
        w.OutBar1->setActiveGroup(TForm1::AreaFtp);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->topLevelItemCount(), 0);
        QCOMPARE(control<QLabel>(w, "FTPCurDir")->text(), QString("FTP not connected"));
        QVERIFY(!control<QTreeWidget>(w, "ListFTP")->isEnabled()
                && !control<QWidget>(w, "FTPUpload")->isEnabled());
        QVERIFY(control<QLineEdit>(w, "MoviePath")->isEnabled());
    }

    void settingsAreaListsTheBackups()
    {
        // Each key of the Settings section is one saved backup; the combo lists the names in file
        // order and selects none, index -1.
        writeIni("[Settings]\nvor Update=01.02.2026\nSommer=03.07.2026\n");
        TForm1 w;
        keepOffline(w);
        w.OutBar1->setActiveGroup(TForm1::AreaSettings);
        QCOMPARE(control<QComboBox>(w, "SettingsBname")->count(), 2);
        QCOMPARE(control<QComboBox>(w, "SettingsBname")->itemText(0), QString("vor Update"));
        QCOMPARE(control<QComboBox>(w, "SettingsBname")->currentIndex(), -1);
    }

    void resizeScalesTheCommanderColumns()
    {
        TForm1 w; // hidden: resize() changes the size at once
        keepOffline(w);
        // Worked at width 1000: the host panel takes 35 percent, 350; the remote columns are half
        // the panel, 175, then 11 and 4 percent of the width, 110 and 40; the local columns are
        // 45, 95, 175 and 85.
        w.resize(1000, 601);
        w.FormResize();
        QCOMPARE(control<QWidget>(w, "FTPhostPanel")->width(), 350);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(0), 175);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(1), 110);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(2), 40);
        QCOMPARE(w.commander()->localColumnWidths(), (std::array<int, 4>{45, 95, 175, 85}));
        // LastWidth follows the width of the last resize handled.
        QCOMPARE(w.LastWidth, 1000);
        // A dragged window edge: 1-pixel steps down to 800 and up again lose nothing.
        for (int width = 999; width >= 800; --width) {
            w.resize(width, 601);
            w.FormResize();
        }
        // At 800 every size keeps the same share of the width as at 1000: 280, 140, 88, 32, and
        // the local columns scaled by four fifths.
        QCOMPARE(control<QWidget>(w, "FTPhostPanel")->width(), 280);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(0), 140);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(1), 88);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(2), 32);
        QCOMPARE(w.commander()->localColumnWidths(), (std::array<int, 4>{36, 76, 140, 68}));
        // Back at 1000 the sizes return exactly to their first values, so rounding in single-pixel
        // steps does not build up.
        for (int width = 801; width <= 1000; ++width) {
            w.resize(width, 601);
            w.FormResize();
        }
        QCOMPARE(control<QWidget>(w, "FTPhostPanel")->width(), 350);
        QCOMPARE(control<QTreeWidget>(w, "ListFTP")->header()->sectionSize(0), 175);
    }

    // A box that talks without end: every log keeps its last lines only.
    void logsKeepTheirLastLines()
    {
        // The 300-line limit comes from the ini; each of the six logs must keep between 300 and
        // 330 blocks after 1000 appends and still end with the newest line.
        writeIni("[System]\nLogLines=300\n");
        TForm1 w;
        keepOffline(w);
        for (const char *name :
             {"CfgProtokoll", "TelnetPRT", "FtpPRT", "ToolsMemo", "MemoFTP", "SettingsMemo"}) {
            auto *log = w.findChild<QPlainTextEdit *>(name);
            QVERIFY2(log, name);
            for (int i = 0; i < 1000; ++i)
                log->appendPlainText(QString::number(i));
            QVERIFY2(log->blockCount() >= 300 && log->blockCount() <= 330, name);
            QVERIFY(log->toPlainText().endsWith("\n999"));
        }
        // Removed at once so the small limit is gone before the next test starts.
        QFile::remove(m_home.filePath("kvx.ini"));
    }

    // The real message boxes speak the window's language, buttons included.
    void messageBoxButtonsFollowTheLanguage()
    {
        TForm1 w;
        keepOffline(w);
        QStringList seen;
        QTimer answer;
        // The 20 ms timer polls for the modal box opened by the blocking call, records its sorted
        // button texts, then answers No when there are two buttons and Ok otherwise, which ends
        // the call.
        connect(&answer, &QTimer::timeout, &w, [&seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.clear();
            for (QAbstractButton *button : box->buttons())
                seen << button->text();
            seen.sort();
            box->button(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok)->click();
        });
        answer.start(20);
        // German is the default, so the first question shows German buttons, and the No answer
        // makes AskYesNo return false.
        QVERIFY(!AskYesNo("Wirklich?"));
        QCOMPARE(seen, QStringList({"&Ja", "&Nein"}));
        // Language number 2 here brings the English buttons that the stored value 1 selects at
        // start; 7 gives a Spanish Ok.
        QVERIFY(w.setActiveLanguage(2));
        QVERIFY(!AskYesNo("Really?"));
        QCOMPARE(seen, QStringList({"&No", "&Yes"}));
        QVERIFY(w.setActiveLanguage(7));
        ShowNotice("Hecho");
        QCOMPARE(seen, QStringList({"Aceptar"}));
        QVERIFY(w.setActiveLanguage(1));
    }

    // Settings reload (and reconnect) after our own dialogs only, never when the user comes
    // back from another program: a box address typed meanwhile stays.
    void activationReloadsOnlyAfterOwnDialogs()
    {
        TForm1 w;
        keepOffline(w);
        // Shown and activated for real, so the load count comes from activation events rather than
        // a direct FormActivate call; QTRY waits for the first load.
        w.show();
        QApplication::setActiveWindow(&w);
        QTRY_COMPARE(w.LoadCount, 1);
        // The typed address survives the switch to another program because no second load happens.
        w.findChild<QLineEdit *>("CfgBoxIP")->setText("127.0.0.5");
        QApplication::setActiveWindow(nullptr); // another program
        QApplication::setActiveWindow(&w);
        QCOMPARE(w.LoadCount, 1);
        QCOMPARE(w.findChild<QLineEdit *>("CfgBoxIP")->text(), QString("127.0.0.5"));

        // Returning from a dialog parented to the window triggers a second load, counted as 2.
        QDialog dialog(&w);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.hide();
        QApplication::setActiveWindow(&w);
        QCOMPARE(w.LoadCount, 2);
    }

    void clockTicks()
    {
        TForm1 w;
        keepOffline(w);
        // The timer is stopped so only the direct Timer1Timer calls tick, and Now is replaced so
        // the clock reads a fixed moment.
        w.Timer1->stop();
        QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 30));
        w.Now = [&] { return now; };
        w.Timer1Timer();
        // Time shows hours and minutes with the seconds dropped; panel 1 shows the time and panel
        // 0 the long date.
        QCOMPARE(w.TimeText, QString("23:59"));
        QCOMPARE(w.StatusBar1->panelText(1), QString("23:59"));
        QCOMPARE(w.ShortDateText, QString("31.12.2026"));
        QVERIFY(w.StatusBar1->panelText(0).contains("2026"));
        // Crossing midnight into a new year updates time, short date and long date together; the
        // long date uses the system locale's day and month names.
        now = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
        w.Timer1Timer();
        QCOMPARE(w.TimeText, QString("00:00"));
        QCOMPARE(w.ShortDateText, QString("01.01.2027"));
        QVERIFY(w.StatusBar1->panelText(0).contains("2027"));
        QCOMPARE(w.LongDateText, QLocale::system().toString(now.date(), "dddd, dd. MMMM yyyy"));

        // Without the FTP session the timed message cannot go out: its box cannot be armed.
        QVERIFY(!w.findChild<QWidget *>("TimerAktiv")->isEnabled());
        QVERIFY(!w.findChild<QWidget *>("TimerZeit")->isEnabled());
    }

    void keepAliveEverySixtyTicksWhenWanted()
    {
        TForm1 w;
        keepOffline(w);
        // Only manual ticks run here; the FTP client's error signal counts each keep-alive and
        // records whether the in-progress flag was raised during it.
        w.Timer1->stop();
        // The main session is down, so each PWD is refused at once with an error.
        int keepAlives = 0;
        bool activeDuringCall = false;
        connect(w.Ftp1, &Ftp::FtpClient::error, &w, [&] {
            ++keepAlives;
            activeDuringCall = w.KeepAliveActive;
        });
        // FtpConnected is set by hand so the tick acts as if a session exists; KeepAliveTicks
        // starts from 0.
        w.KeepAliveTicks = 0;
        w.FtpConnected = true;
        for (int i = 0; i < 59; ++i)
            w.Timer1Timer();
        QCOMPARE(keepAlives, 0);
        // The 60th tick sends the keep-alive, holds KeepAliveActive while the command runs, then
        // clears it and resets the counter to 0.
        w.Timer1Timer();
        QCOMPARE(keepAlives, 1);
        QVERIFY(activeDuringCall);
        QVERIFY(!w.KeepAliveActive);
        QCOMPARE(w.KeepAliveTicks, 0);
        w.FtpBusy = true; // never while a transfer runs
        for (int i = 0; i < 60; ++i)
            w.Timer1Timer();
        w.FtpBusy = false;
        // With the keep-alive box unticked, 60 more ticks send nothing either, so the count stays
        // at 1.
        w.findChild<QCheckBox *>("FTPHold")->setChecked(false);
        for (int i = 0; i < 60; ++i)
            w.Timer1Timer();
        QCOMPARE(keepAlives, 1);
    }

    void escapeAsksBeforeAbortingATransfer()
    {
        // The scripted prompter supplies queued answers to the question box and records each text
        // and title shown.
        ScriptedPrompter prompter;
        TForm1 w;
        keepOffline(w);
        w.show();
        QApplication::setActiveWindow(&w);
        auto *boxIP = w.findChild<QLineEdit *>("CfgBoxIP");
        boxIP->setFocus();
        // Waits for activation so the key clicks reach the focused field through normal event
        // handling.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.FtpBusy = true;
        prompter.setNextAnswers({false});
        // Escape during a transfer asks first; a No answer leaves the abort flag down, and the
        // later Yes raises it.
        QTest::keyClick(boxIP, Qt::Key_Escape);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].text, QString("Abort Transfer?"));
        QCOMPARE(prompter.shown[0].title, QString("Frage:"));
        QVERIFY(!AbortRequested);
        prompter.setNextAnswers({true});
        QTest::keyClick(boxIP, Qt::Key_Escape);
        QVERIFY(AbortRequested);

        w.FtpBusy = false; // without a waiting command Escape does nothing (the Telnet test
        QTest::keyClick(boxIP, Qt::Key_Escape); // ends a hanging command with it)
        QCOMPARE(prompter.shown.size(), 2);
        QTest::keyClick(boxIP, Qt::Key_A); // other keys reach the field untouched
        QVERIFY(boxIP->text().endsWith('a'));
    }

    void indicatorsReconnectOnlyWhenDown()
    {
        TForm1 w;
        keepOffline(w);
        // Attempts on loopback ports where nothing listens end in errors we can count.
        w.Ftp1->setHostName("127.0.0.1");
        w.Ftp1->setPort(1);
        int ftp = 0;
        int telnet = 0;
        connect(w.Ftp1, &Ftp::FtpClient::error, &w, [&] { ++ftp; });
        connect(w.Telnet1Session, &Telnet::TelnetSession::connectFailed, &w, [&] { ++telnet; });
        connect(w.Telnet1Session, &Telnet::TelnetSession::sessionConnected, &w, [&] { ++telnet; });
        // QTRY waits for this first attempt to end in a result, after which the counter starts
        // again from 0.
        w.Telnet1Session->connectToBox("127.0.0.1", 1); // the host of the last reconnect
        QTRY_COMPARE(telnet, 1);
        telnet = 0;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // While FTP counts as connected its indicator click starts nothing, but the Telnet
        // indicator reconnects because that session is down, giving one more Telnet result.
        w.FtpConnected = true;
        QTest::mouseClick(w.FtpLed, Qt::LeftButton);
        QTest::mouseClick(w.TelnetLed, Qt::LeftButton);
        QCOMPARE(ftp, 0);
        QTRY_COMPARE(telnet, 1);
        // Once FTP is marked down, a click on its indicator tries to connect, and the refused port
        // produces one error.
        w.FtpConnected = false;
        QTest::mouseClick(w.FtpLed, Qt::LeftButton);
        QCOMPARE(ftp, 1);
    }

    void connectionKindShowsItsPartOfTheDiagram()
    {
        TForm1 w;
        keepOffline(w);
        // Clicking the switch option marks the network type changed and swaps the direct line for
        // the switch drawing; the router address stays hidden until the router option is chosen.
        w.findChild<QRadioButton *>("CfgV2")->click();
        QVERIFY(w.settingsBinding()->LanTypeDirty);
        QVERIFY(w.findChild<LineShape *>("CfgK0")->isHidden()
                && !w.findChild<LineShape *>("CfgK3")->isHidden()
                && !w.findChild<QLabel *>("CfgImage3")->isHidden());
        QCOMPARE(w.findChild<QLabel *>("CfgTitel3")->text(), QString("Switch/Hub"));
        QVERIFY(w.findChild<QLineEdit *>("CfgRouterIP")->isHidden());
        w.findChild<QRadioButton *>("CfgV3")->click();
        QCOMPARE(w.findChild<QLabel *>("CfgTitel3")->text(), QString("Router"));
        QVERIFY(!w.findChild<QLineEdit *>("CfgRouterIP")->isHidden()
                && !w.findChild<QPushButton *>("CfgSucheRouter")->isHidden());
        w.settingsBinding()->LanTypeDirty = false;
        w.CfgV1Click(nullptr); // without a sender nothing is marked
        QVERIFY(!w.settingsBinding()->LanTypeDirty);
    }

    void exitButtonSetsTheAbortFlag()
    {
        TForm1 w;
        keepOffline(w);
        // BeendenClick raises the global abort flag and leaves the button drawn sunken.
        w.BeendenClick();
        QVERIFY(AbortRequested);
        QCOMPARE(w.Beenden->frameShadow(), QFrame::Sunken);
    }
};

// QTEST_MAIN creates the application object the widgets need, then runs every private slot.
QTEST_MAIN(TestTForm1)
#include "tst_tform1.moc"
