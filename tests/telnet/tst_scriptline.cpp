/*
 * Checks ScriptLine::runnable, which turns a script line into what is sent to the box. A comment
 * outside quotes is cut off along with the blanks before it, and a line ending in a background job
 * gets " true" appended. Everything else goes out unchanged, including trailing blanks and
 * unfinished lists. wireFormat then checks the bytes after OutputScanner::commandBytes has added
 * the end marker.
 */
#include "telnet/outputscanner.h"
#include "telnet/scriptline.h"

#include <QTest>

// Script lines whose end marker the shell would never print, and the lines that must go out
// unchanged.
class TestScriptLine : public QObject
{
    Q_OBJECT

private slots:
    void runnable_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain") << "ls -l /hdd"
                               << "ls -l /hdd";
        QTest::newRow("ends in a semicolon") << "sync;"
                                             << "sync;";
        QTest::newRow("trailing blanks stay") << "sync  "
                                              << "sync  ";
        QTest::newRow("and-list") << "mount /hdd && ls"
                                  << "mount /hdd && ls";
        QTest::newRow("redirection to stderr") << "ls 2>&1"
                                               << "ls 2>&1";
        // After a trailing "&", the "; echo" that commandBytes appends would leave the shell an
        // empty command between "&" and ";". That is why runnable puts "true" there for the marker
        // echo to follow.
        QTest::newRow("background job") << "sleep 5 &"
                                        << "sleep 5 & true";
        QTest::newRow("background job, blank after") << "sleep 5 & "
                                                     << "sleep 5 & true";
        // Without a blank before "&", the line still counts as a background job, and " true" is
        // added after it.
        QTest::newRow("background, no blank") << "sleep 5&"
                                              << "sleep 5& true";
        QTest::newRow("escaped ampersand") << "echo a\\&"
                                           << "echo a\\&";
        // A trailing "&&" is not a background job and gets no "true".
        QTest::newRow("unfinished and-list left to the shell") << "ls &&"
                                                               << "ls &&";
        QTest::newRow("comment") << "mount /dev/sda1 /hdd # the stick"
                                 << "mount /dev/sda1 /hdd";
        // The blanks before a comment go, but a ";" right before it stays, so the line still ends
        // in a semicolon.
        QTest::newRow("comment after a semicolon") << "sync;# flush"
                                                   << "sync;";
        QTest::newRow("comment after a background job") << "sleep 5 & # later"
                                                        << "sleep 5 & true";
        QTest::newRow("hash inside a word") << "echo a#b"
                                            << "echo a#b";
        QTest::newRow("hash in single quotes") << "echo 'a # b'"
                                               << "echo 'a # b'";
        QTest::newRow("hash in double quotes") << "echo \"a # b\""
                                               << "echo \"a # b\"";
        // The escaped quote does not close the double quotes, so the first "#" lies inside them
        // and only " # c" is cut.
        QTest::newRow("escaped quote in double quotes") << "echo \"a\\\" # b\" # c"
                                                        << "echo \"a\\\" # b\"";
        QTest::newRow("escaped hash") << "echo \\# b"
                                      << "echo \\# b";
        // A line that is only a comment, or only blanks, becomes empty.
        QTest::newRow("only a comment") << "# nothing to run"
                                        << "";
        QTest::newRow("blank") << "   "
                               << "";
    }

    void runnable()
    {
        QFETCH(QString, line);
        QFETCH(QString, sent);
        QCOMPARE(ScriptLine::runnable(line), sent);
    }

    // The bytes on the wire: a plain line exactly as before, a rewritten one with the marker.
    void wireFormat()
    {
        // "sync" has no semicolon, so commandBytes adds "; echo", the marker and the newline; the
        // rewritten background line ends the same way after "true".
        QCOMPARE(Telnet::OutputScanner::commandBytes(ScriptLine::runnable("sync")),
                 QByteArray("sync; echo \">>> DONE <<<\";\n"));
        QCOMPARE(Telnet::OutputScanner::commandBytes(ScriptLine::runnable("sleep 5 &")),
                 QByteArray("sleep 5 & true; echo \">>> DONE <<<\";\n"));
    }
};

QTEST_GUILESS_MAIN(TestScriptLine)
#include "tst_scriptline.moc"
