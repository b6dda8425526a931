/*
 * Tests the web-interface dialog, the remote-control frame and the main window's ShowWIClick and
 * ShowRCClick, all on a fake browser that records each navigation and the credentials it is
 * handed. Each window gets its browser from a factory set before it is shown, so the fake takes
 * the web engine's place. The main-window tests fill the settings through named child widgets,
 * then check the URL opened, the login handed to the browser and the prompts shown for a bad port.
 */
#include "app/tform1.h"
#include "offlineform.h"
#include "scriptedprompter.h"
#include "web/trc_frame.h"
#include "web/twebifdlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Stands in for the web engine: remembers what it was told.
class FakeBrowser : public BrowserView
{
public:
    using BrowserView::BrowserView;
    // Each action is recorded as a string, navigations as "go " plus the URL, so a test can
    // compare the exact sequence of calls.
    void navigate(const QUrl &url) override { calls << QStringLiteral("go ") + url.toString(); }
    void back() override { calls << QStringLiteral("back"); }
    void forward() override { calls << QStringLiteral("forward"); }
    void reload() override { calls << QStringLiteral("reload"); }
    void setCredentials(const QUrl &origin, const QString &user, const QString &password) override
    {
        // Packs the credentials as "host user:password"; with empty user and password this becomes
        // "host :", as the last check of internalBrowserAnswersTheLogin expects.
        login = origin.host() + QLatin1Char(' ') + user + QLatin1Char(':') + password;
    }
    QStringList calls;
    QString login;
};

BrowserFactory fakeFactory()
{
    return [](QWidget *parent) { return new FakeBrowser(parent); };
}

FakeBrowser *fake(BrowserView *view)
{
    // The cast is unchecked: the view is a FakeBrowser only when its window was given fakeFactory.
    return static_cast<FakeBrowser *>(view);
}

} // namespace

// The web-interface and remote-control windows on a fake browser, and how the main window
// opens them.
class TestWebWindows : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so KVX_HOME points to an existing folder for every test.
    QTemporaryDir m_home;

    // Sets the box address, user, password, HTTP-login switch and web port, and stops Timer1 so no
    // timed action runs during a test.
    static void fill(TForm1 &w, bool httpLogin, const QString &port)
    {
        keepOffline(w);
        w.Timer1->stop();
        w.findChild<QLineEdit *>("CfgBoxIP")->setText("127.0.0.101");
        w.findChild<QLineEdit *>("CfgNameF")->setText("root");
        // The password holds '#' and '@', which have meaning in a URL, so the tests can check it
        // reaches the browser unchanged and stays out of the URL.
        w.findChild<QLineEdit *>("CfgPassF")->setText("pl#o@ver");
        w.findChild<QCheckBox *>("HTTPLogin")->setChecked(httpLogin);
        w.findChild<QLineEdit *>("WebPort")->setText(port);
    }

    // Made a child of the main window; the tests rely on ShowWIClick using this dialog, with its
    // fake browser, instead of creating its own.
    static TWebifDlg *webif(TForm1 &w)
    {
        auto *dialog = new TWebifDlg(&w);
        dialog->setBrowserFactory(fakeFactory());
        return dialog;
    }

private slots:
    void initTestCase() { qputenv("KVX_HOME", m_home.path().toLocal8Bit()); }

    void dialogControls()
    {
        TWebifDlg dialog;
        dialog.setBrowserFactory(fakeFactory());
        dialog.HomeUrl = QUrl("http://127.0.0.101:80");
        dialog.setCredentials("root", "plover");
        dialog.show();
        FakeBrowser *browser = fake(dialog.browser());
        QVERIFY(browser);
        QCOMPARE(browser->objectName(), QStringLiteral("WebBrowser"));
        QCOMPARE(browser->login, QStringLiteral("127.0.0.101 root:plover"));
        // Back, Next, Reload and Home in that order; Home navigates to HomeUrl again, giving five
        // calls in all.
        for (const char *button : {"WebBack", "WebNext", "WebReload", "WebHome"})
            dialog.findChild<QToolButton *>(button)->click();
        QCOMPARE(browser->calls, (QStringList{"go http://127.0.0.101:80", "back", "forward",
                                              "reload", "go http://127.0.0.101:80"}));

        // The dialog mirrors the browser's signals: progress 30 of 60 sets the bar's maximum to 60
        // and its value to 30.
        emit browser->statusTextChanged("http://127.0.0.101/channels");
        emit browser->progressChanged(30, 60);
        QCOMPARE(dialog.findChild<QLabel *>("WebStatus")->text(),
                 QStringLiteral("http://127.0.0.101/channels"));
        auto *progress = dialog.findChild<QProgressBar *>("WebProgress");
        QCOMPARE(progress->maximum(), 60);
        QCOMPARE(progress->value(), 30);

        // Close only hides the dialog; showing it again keeps the same browser and navigates home
        // once more.
        dialog.findChild<QPushButton *>("CloseBtn")->click();
        QVERIFY(dialog.isHidden());
        dialog.show(); // shown again: the same browser, home again
        QCOMPARE(dialog.browser(), browser);
        QCOMPARE(browser->calls.last(), QStringLiteral("go http://127.0.0.101:80"));
    }

    void externalBrowserGetsNoPassword()
    {
        TForm1 w;
        fill(w, true, "8080");
        QList<QUrl> opened;
        w.OpenExternalUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        w.findChild<QRadioButton *>("Browser1")->setChecked(true);
        w.ShowWIClick();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].toString(QUrl::FullyEncoded),
                 QStringLiteral("http://root@127.0.0.101:8080"));
        // The decoded URL must not hold "pl", the start of the password.
        QVERIFY(!opened[0].toString().contains("pl"));
    }

    void internalBrowserAnswersTheLogin()
    {
        TForm1 w;
        fill(w, true, "8080");
        TWebifDlg *dialog = webif(w);
        w.findChild<QRadioButton *>("Browser2")->setChecked(true);
        w.ShowWIClick();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->HomeUrl.toString(), QStringLiteral("http://root@127.0.0.101:8080"));
        QCOMPARE(fake(dialog->browser())->login, QStringLiteral("127.0.0.101 root:pl#o@ver"));

        // Open: brought to the front, its home stays until it is opened again.
        w.findChild<QLineEdit *>("WebPort")->setText("81");
        // While the dialog is open, a new port does not change HomeUrl; only after closing does
        // the next click rebuild it with port 81.
        w.ShowWIClick();
        QCOMPARE(dialog->HomeUrl.port(), 8080);
        dialog->close();
        w.ShowWIClick();
        QCOMPARE(dialog->HomeUrl.port(), 81);

        // Without the HTTP login the browser has nothing to answer with.
        dialog->close();
        // Without HTTP login the URL has no user and the browser gets empty credentials.
        w.findChild<QCheckBox *>("HTTPLogin")->setChecked(false);
        w.ShowWIClick();
        QCOMPARE(dialog->HomeUrl.toString(), QStringLiteral("http://127.0.0.101:81"));
        QCOMPARE(fake(dialog->browser())->login, QStringLiteral("127.0.0.101 :"));
    }

    // 0 and 65536 lie outside 1 to 65535; the empty row has no number at all.
    void badPortOpensNothing_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("0") << "0";
        QTest::newRow("65536") << "65536";
        QTest::newRow("empty") << "";
    }

    // Each bad port is tried three times, by the external browser, the internal dialog and the
    // remote control, and each attempt must show one prompt and open nothing.
    void badPortOpensNothing()
    {
        QFETCH(QString, port);
        TForm1 w;
        fill(w, false, port);
        ScriptedPrompter prompter;
        int opened = 0;
        w.OpenExternalUrl = [&opened](const QUrl &) {
            ++opened;
            return true;
        };
        w.ShowWIClick();
        TWebifDlg *dialog = webif(w);
        w.findChild<QRadioButton *>("Browser2")->setChecked(true);
        w.ShowWIClick();
        w.ShowRCClick();
        QCOMPARE(opened, 0);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(prompter.shown.size(), 3);
        QVERIFY(prompter.shown[0].text.contains("65535"));
    }

    // Every ShowRCClick navigates to /showRemoteControl, even while the frame is open, with the
    // user in the URL and the password handed over as credentials.
    void remoteControlLoadsAtEveryShowing()
    {
        TForm1 w;
        fill(w, true, "80");
        auto *frame = new TRC_Frame(&w);
        frame->setBrowserFactory(fakeFactory());
        QVERIFY(w.findChild<QWidget *>("ShowRC")->isVisibleTo(&w));
        w.ShowRCClick();
        QVERIFY(frame->isVisible());
        FakeBrowser *browser = fake(frame->browser());
        QCOMPARE(browser->calls, QStringList{"go http://root@127.0.0.101:80/showRemoteControl"});
        QCOMPARE(browser->login, QStringLiteral("127.0.0.101 root:pl#o@ver"));
        w.ShowRCClick(); // still open: loaded again
        frame->close();
        w.findChild<QLineEdit *>("WebPort")->setText("8000");
        w.ShowRCClick();
        // Three calls: the first showing, the one while still open, and the one after the port
        // changed to 8000.
        QCOMPARE(browser->calls.size(), 3);
        QCOMPARE(browser->calls.last(),
                 QStringLiteral("go http://root@127.0.0.101:8000/showRemoteControl"));
    }
};

QTEST_MAIN(TestWebWindows)
#include "tst_webwindows.moc"
