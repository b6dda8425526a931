#include "simbox.h"
#include "web/twebifdlg.h"
#include "web/webenginebrowser.h"
#include "web/webengineenv.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

// The real web engine, offscreen, on the simulated box's web server with its login.
class TestWebEngine : public QObject
{
    Q_OBJECT

private:
    SimBox m_box;
    QUrl home() const { return QUrl(QStringLiteral("http://%1:80/").arg(m_box.address())); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_box.start({{}, {}, {QStringLiteral("--http-auth")}}),
                 qPrintable(m_box.errorString()));
    }

    // A wrong password is answered once, then the box's refusal stands: no loop. First, as the
    // engine keeps a login that worked for the rest of the run.
    void wrongPasswordIsNotRepeated()
    {
        WebEngineBrowser browser;
        browser.resize(400, 300);
        browser.show();
        browser.setCredentials(home(), QStringLiteral("root"), QStringLiteral("wrong"));
        const QByteArray before = m_box.readLog(QStringLiteral("http.log"));
        QSignalSpy finished(&browser, &BrowserView::loadFinished);
        browser.navigate(QUrl(home().toString() + QStringLiteral("channels")));
        QVERIFY(finished.wait(60000));
        const QByteArray requests = m_box.readLog(QStringLiteral("http.log")).mid(before.size());
        QVERIFY2(requests.count("GET /channels") <= 3, requests.constData());
        QVERIFY(requests.contains("Authorization: Basic cm9vdDp3cm9uZw=="));
        QVERIFY(browser.view()->title() != QStringLiteral("Korvex - Senderliste"));
    }

    // The box asks for the login; the browser answers it and shows the page.
    void pageBehindTheLogin()
    {
        TWebifDlg dialog;
        dialog.HomeUrl = home();
        dialog.setCredentials(QStringLiteral("root"), QStringLiteral("plover"));
        dialog.show();
        auto *browser = qobject_cast<WebEngineBrowser *>(dialog.browser());
        QVERIFY(browser);
        QSignalSpy finished(browser, &BrowserView::loadFinished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(),
                                  QStringLiteral("Korvex - Korvex Web-Interface"), 10000);
        QCOMPARE(dialog.findChild<QProgressBar *>("WebProgress")->value(), 100);
        QVERIFY(
            m_box.waitForLog(QStringLiteral("http.log"), "Authorization: Basic cm9vdDpwbG92ZXI="));
        if (!qEnvironmentVariableIsEmpty("KVX_SHOT")) {
            QTest::qWait(1500); // the engine paints after the load
            dialog.grab().save(qEnvironmentVariable("KVX_SHOT"));
        }
    }
};

int main(int argc, char *argv[])
{
    Web::prepareWebEngine();
    QApplication app(argc, argv);
    TestWebEngine test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webengine.moc"
