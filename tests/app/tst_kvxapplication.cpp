/*
 * Checks KvxApplication's handling of a throwing slot with a real mouse click, while a
 * ScriptedPrompter records each message instead of showing it.
 */
#include "app/kvxapplication.h"
#include "scriptedprompter.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

// An exception thrown by a handler is shown, and the window goes on working.
class TestKvxApplication : public QObject
{
    Q_OBJECT

private slots:
    void handlerExceptionIsShownAndTheWindowStaysUsable()
    {
        ScriptedPrompter prompter;
        QPushButton button("Go");
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] {
            if (++clicks == 1)
                throw std::runtime_error("disk full");
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        // Exactly one message, carrying the exception's text, shown as a notice rather than a
        // question.
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].text, QString("disk full"));
        QVERIFY(!prompter.shown[0].question);
        // The second click reaches the handler again and throws nothing, so the message count
        // stays at one.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(prompter.shown.size(), 1);
    }
};

// A hand-written main, so the test object runs inside a KvxApplication rather than the plain
// application QTEST_MAIN would create.
int main(int argc, char *argv[])
{
    KvxApplication app(argc, argv);
    TestKvxApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_kvxapplication.moc"
