/*
 * Tests TerminalScreen, which takes the box's bytes through dataFromPty and keeps a 25 by 80 grid
 * of cells with text, colours and attributes, plus a back-scroll of up to 100 lines. It also turns
 * key presses into bytes that go to the callback set with setWriteToPty. cell() and lineText()
 * take the row first, and negative rows reach into the back-scroll, with -1 the newest line.
 * Cursor positions and the ends passed to text() are QPoint(column, row). Many cases feed one
 * input whole and then split at every byte, to show that the parser's state holds across calls.
 */
#include "telnet/terminalscreen.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// libvterm's standard palette.
const QColor red(224, 0, 0);
const QColor green(0, 224, 0);
const QColor blue(0, 0, 224);

// Collects every byte the screen writes back, both key bytes and status replies. The lambda holds
// `this`, so a Typed must stay where it was built.
struct Typed
{
    Telnet::TerminalScreen screen;
    QByteArray out;
    Typed()
    {
        screen.setWriteToPty([this](const QByteArray &bytes) { out += bytes; });
    }
};

} // namespace

class TestTelnetTerminalScreen : public QObject
{
    Q_OBJECT
private slots:
    void startsBlankBlackOnWhite();
    void colours_data();
    void colours();
    void cursorMoves_data();
    void cursorMoves();
    void lineFeedAddsNoCarriageReturn();
    void scrollsIntoBackScroll();
    void backScrollKeepsTheLast100Lines();
    void sequenceCutAtEveryByteGivesTheSameScreen();
    void hostileSequencesAreTamed_data();
    void hostileSequencesAreTamed();
    void longTextRunGoesInPieces_data();
    void longTextRunGoesInPieces();
    void keys_data();
    void keys();
    void cursorKeysFollowTheApplicationMode();
    void answersStatusRequests();
    void textAcrossRows();
};

// cell(24, 79) is the bottom-right cell; an empty cell reads as one space, not an empty string.
void TestTelnetTerminalScreen::startsBlankBlackOnWhite()
{
    Telnet::TerminalScreen screen;
    QCOMPARE(screen.rows(), 25);
    QCOMPARE(screen.columns(), 80);
    QCOMPARE(screen.scrollbackLimit(), 100);
    QCOMPARE(screen.scrollbackCount(), 0);
    const Telnet::TerminalScreen::Cell c = screen.cell(24, 79);
    QCOMPARE(c.text, QStringLiteral(" "));
    QCOMPARE(c.foreground, QColor(Qt::black));
    QCOMPARE(c.background, QColor(Qt::white));
    QCOMPARE(screen.cursorPosition(), QPoint(0, 0));
}

void TestTelnetTerminalScreen::colours_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<bool>("underline");

    QTest::newRow("red") << QByteArray("\x1b[31mX") << red << QColor(Qt::white) << false << false
                         << false;
    QTest::newRow("on green") << QByteArray("\x1b[42mX") << QColor(Qt::black) << green << false
                              << false << false;
    // 1 turns on bold, 34 picks a blue foreground and 41 a red background, all in one sequence.
    QTest::newRow("bold blue on red, as ls colours folders")
        << QByteArray("\x1b[01;34;41mX") << blue << red << true << false << false;
    QTest::newRow("reverse and underline") << QByteArray("\x1b[7;4mX") << QColor(Qt::black)
                                           << QColor(Qt::white) << false << true << true;
    QTest::newRow("256 colours") << QByteArray("\x1b[38;5;196mX") << QColor(255, 0, 0)
                                 << QColor(Qt::white) << false << false << false;
    QTest::newRow("true colour") << QByteArray("\x1b[38;2;10;20;30;48;2;200;210;220mX")
                                 << QColor(10, 20, 30) << QColor(200, 210, 220) << false << false
                                 << false;
    QTest::newRow("reset after colour") << QByteArray("\x1b[31;42m\x1b[0mX") << QColor(Qt::black)
                                        << QColor(Qt::white) << false << false << false;
}

void TestTelnetTerminalScreen::colours()
{
    QFETCH(QByteArray, input);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(bool, bold);
    QFETCH(bool, reverse);
    QFETCH(bool, underline);
    Telnet::TerminalScreen screen;
    QSignalSpy changed(&screen, &Telnet::TerminalScreen::changed);
    // The trailing reset and "Y" check that the attributes end at the reset. The signal count
    // shows one changed() per dataFromPty call.
    screen.dataFromPty(input + "\x1b[0mY");
    QCOMPARE(changed.count(), 1);
    const Telnet::TerminalScreen::Cell c = screen.cell(0, 0);
    QCOMPARE(c.text, QStringLiteral("X"));
    QCOMPARE(c.foreground, foreground);
    QCOMPARE(c.background, background);
    QCOMPARE(c.bold, bold);
    QCOMPARE(c.reverse, reverse);
    QCOMPARE(c.underline, underline);
    const Telnet::TerminalScreen::Cell after = screen.cell(0, 1);
    QCOMPARE(after.text, QStringLiteral("Y"));
    QCOMPARE(after.foreground, QColor(Qt::black));
    QCOMPARE(after.background, QColor(Qt::white));
}

void TestTelnetTerminalScreen::cursorMoves_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QPoint>("cell");   // where X landed, (column, row)
    QTest::addColumn<QPoint>("cursor"); // after it

    // The sequence is 1-based row;column, so 5;10 puts X at column 9, row 4, and the cursor moves
    // on to column 10.
    QTest::newRow("absolute") << QByteArray("\x1b[5;10HX") << QPoint(9, 4) << QPoint(10, 4);
    // 3 down to row 3, 4 right to column 4, X there moves the cursor to column 5, then 2 up to row
    // 1: (5, 1).
    QTest::newRow("relative") << QByteArray("\x1b[3B\x1b[4CX\x1b[2A") << QPoint(4, 3)
                              << QPoint(5, 1);
    QTest::newRow("home after text") << QByteArray("abc\x1b[HX") << QPoint(0, 0) << QPoint(1, 0);
    QTest::newRow("carriage return overwrites")
        << QByteArray("abc\rX") << QPoint(0, 0) << QPoint(1, 0);
    QTest::newRow("backspace") << QByteArray("abc\bX") << QPoint(2, 0) << QPoint(3, 0);
    // Column 200 is clamped to 79, and writing into the last column leaves the cursor there rather
    // than wrapping.
    QTest::newRow("beyond the last column stays on it")
        << QByteArray("\x1b[1;200HX") << QPoint(79, 0) << QPoint(79, 0);
    // ESC 7 saves the cursor at (6, 6), Z is written at home, and ESC 8 brings the cursor back so
    // X lands at (6, 6).
    QTest::newRow("saved and restored") << QByteArray("\x1b[7;7H\x1b"
                                                      "7\x1b[HZ\x1b"
                                                      "8X")
                                        << QPoint(6, 6) << QPoint(7, 6);
}

void TestTelnetTerminalScreen::cursorMoves()
{
    QFETCH(QByteArray, input);
    QFETCH(QPoint, cell);
    QFETCH(QPoint, cursor);
    Telnet::TerminalScreen screen;
    screen.dataFromPty(input);
    // cell() takes the row first, so the point's y comes before its x.
    QCOMPARE(screen.cell(cell.y(), cell.x()).text, QStringLiteral("X"));
    QCOMPARE(screen.cursorPosition(), cursor);
}

void TestTelnetTerminalScreen::lineFeedAddsNoCarriageReturn()
{
    Telnet::TerminalScreen screen;
    // A bare "\n" only moves down, so "cd" starts at column 2. lineText keeps leading blanks and
    // drops trailing ones.
    screen.dataFromPty("ab\ncd\r\nef");
    QCOMPARE(screen.lineText(0), QStringLiteral("ab"));
    QCOMPARE(screen.lineText(1), QStringLiteral("  cd"));
    QCOMPARE(screen.lineText(2), QStringLiteral("ef"));
}

void TestTelnetTerminalScreen::scrollsIntoBackScroll()
{
    Telnet::TerminalScreen screen;
    QByteArray text;
    for (int i = 0; i < 30; ++i)
        text += (i == 2 ? "\x1b[31mline 2\x1b[0m" : "line " + QByteArray::number(i)) + "\r\n";
    // Each of the 30 lines ends in "\r\n", so there are 31 lines on 25 rows and 6 scroll off.
    screen.dataFromPty(text);
    // 30 lines and a line end: the first 6 have left the top of the 25 rows.
    QCOMPARE(screen.scrollbackCount(), 6);
    QCOMPARE(screen.lineText(-6), QStringLiteral("line 0"));
    QCOMPARE(screen.lineText(-1), QStringLiteral("line 5"));
    QCOMPARE(screen.lineText(0), QStringLiteral("line 6"));
    QCOMPARE(screen.lineText(23), QStringLiteral("line 29"));
    QCOMPARE(screen.lineText(24), QString());
    QCOMPARE(screen.cursorPosition(), QPoint(0, 24));
    QCOMPARE(screen.cell(-4, 0).foreground, red);           // colours go along
    QCOMPARE(screen.cell(-7, 0).text, QStringLiteral(" ")); // nothing above the oldest
    // Clearing the screen leaves the back-scroll alone.
    screen.dataFromPty("\x1b[2J\x1b[H");
    QCOMPARE(screen.lineText(0), QString());
    QCOMPARE(screen.scrollbackCount(), 6);
}

void TestTelnetTerminalScreen::backScrollKeepsTheLast100Lines()
{
    Telnet::TerminalScreen screen;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    screen.dataFromPty(text);
    QCOMPARE(screen.scrollbackCount(), 100);
    // 200 line ends scrolled 176 lines off; the newest 100 of them are kept.
    QCOMPARE(screen.lineText(-100), QStringLiteral("line 76"));
    QCOMPARE(screen.lineText(-1), QStringLiteral("line 175"));
    QCOMPARE(screen.lineText(0), QStringLiteral("line 176"));
    // reset() empties the back-scroll as well as the screen.
    screen.reset();
    QCOMPARE(screen.scrollbackCount(), 0);
    QCOMPARE(screen.lineText(0), QString());
}

void TestTelnetTerminalScreen::sequenceCutAtEveryByteGivesTheSameScreen()
{
    // Mixes cursor movement, attributes, two-byte and three-byte UTF-8 and reverse video, so the
    // cuts fall inside escape sequences and inside characters. Row 1 starts with two blanks
    // because 2;3H puts K at column 2.
    const QByteArray input
        = "\x1b[2;3H\x1b[1;33;44mK\xc3\xa4se\x1b[0m \xe2\x82\xac \x1b[7mrev\x1b[m";
    Telnet::TerminalScreen whole;
    whole.dataFromPty(input);
    QCOMPARE(whole.lineText(1), QString::fromUtf8("  K\xc3\xa4se \xe2\x82\xac rev"));
    // Cut 0 and cut size() send an empty half, so the whole input in one call is covered too.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        Telnet::TerminalScreen screen;
        screen.dataFromPty(input.left(cut));
        screen.dataFromPty(input.mid(cut));
        const QString where = QStringLiteral("cut at %1").arg(cut);
        QVERIFY2(screen.cursorPosition() == whole.cursorPosition(), qPrintable(where));
        // The text is 12 cells wide, so the first 20 columns cover it and some blank cells after
        // it.
        for (int col = 0; col < 20; ++col) {
            const Telnet::TerminalScreen::Cell a = screen.cell(1, col);
            const Telnet::TerminalScreen::Cell b = whole.cell(1, col);
            QVERIFY2(a.text == b.text && a.foreground == b.foreground
                         && a.background == b.background && a.bold == b.bold
                         && a.reverse == b.reverse,
                     qPrintable(where));
        }
    }
}

void TestTelnetTerminalScreen::hostileSequencesAreTamed_data()
{
    // libvterm 0.1.4 holds 16 parameters; the 17th is written past its parser state.
    auto parameters = [](int count, const QByteArray &last) {
        return QByteArray("0;").repeated(count - 1) + last;
    };
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QPoint>("cursor"); // before the X
    QTest::addColumn<QString>("line");  // the cursor's row after the X
    // With all 16 kept the final 1 turns bold on; with 17 or more the expected cell is not bold,
    // so the last value has no effect.
    QTest::newRow("16 parameters, all kept")
        << "\x1b[" + parameters(16, "1") + "m" << true << QPoint(0, 0) << "X";
    QTest::newRow("17 parameters, the last cut")
        << "\x1b[" + parameters(17, "1") + "m" << false << QPoint(0, 0) << "X";
    QTest::newRow("40 parameters")
        << "\x1b[" + parameters(40, "1") + "m" << false << QPoint(0, 0) << "X";
    QTest::newRow("sub-parameters count too")
        << "\x1b[38:2" + QByteArray(":1").repeated(40) + "m" << false << QPoint(0, 0) << "X";
    QTest::newRow("a control inside the sequence")
        << "\x1b[" + parameters(10, "0;") + "\r" + parameters(30, "1") + "m" << false
        << QPoint(0, 0) << "X";
    QTest::newRow("a control between ESC and [")
        << "\x1b\r[" + parameters(40, "1") + "m" << false << QPoint(0, 0) << "X";
    QTest::newRow("after a leader")
        << "\x1b[?" + parameters(40, "25") + "h" << false << QPoint(0, 0) << "X";
    // Both numbers are 40 digits long, and the cursor is expected at the last row and column, so X
    // ends a row of 79 blanks.
    QTest::newRow("huge numbers") << "\x1b[" + QByteArray(40, '9') + ";" + QByteArray(40, '9') + "H"
                                  << false << QPoint(79, 24) << QString(79, u' ') + u'X';
    // REP repeats the character before it; with none, libvterm 0.1.4 loops for ever.
    QTest::newRow("REP first thing") << QByteArray("\x1b[b") << false << QPoint(0, 0) << "X";
    QTest::newRow("REP after ESC SP") << QByteArray("\x1b [5b") << false << QPoint(0, 0) << "X";
    // A C1 control in UTF-8 has width -1 there: the cursor would leave the screen on the left.
    QTest::newRow("C1 control") << QByteArray("\xc2\x83") << false << QPoint(0, 0) << "X";
    // The expected row holds two replacement characters and then X, and the control between them
    // takes no cell.
    QTest::newRow("C1 control around a control")
        << QByteArray("\xc2\x18\x82") << false << QPoint(2, 0)
        << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbdX");
    // After the dropped sequence ";;;123" stays as text, "\r" returns to column 0, and X
    // overwrites the first ";", giving "X;;123".
    QTest::newRow("text after a cut sequence is kept")
        << "\x1b[" + parameters(20, "1") + "m;;;123\r" << false << QPoint(0, 0) << "X;;123";
}

void TestTelnetTerminalScreen::hostileSequencesAreTamed()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, bold);
    QFETCH(QPoint, cursor);
    QFETCH(QString, line);
    // Whole, and cut at every byte: the cut must hold across writes.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        Telnet::TerminalScreen screen;
        screen.dataFromPty(input.left(cut));
        screen.dataFromPty(input.mid(cut));
        const QString where = QStringLiteral("cut at %1").arg(cut);
        QVERIFY2(screen.cursorPosition() == cursor, qPrintable(where));
        screen.dataFromPty("X");
        QVERIFY2(screen.lineText(cursor.y()) == line, qPrintable(where));
        QVERIFY2(screen.cell(cursor.y(), cursor.x()).bold == bold, qPrintable(where));
    }
}

void TestTelnetTerminalScreen::longTextRunGoesInPieces_data()
{
    // libvterm 0.1.4 takes stack for each character of a run it is given at once.
    QTest::addColumn<QByteArray>("character");
    QTest::newRow("ASCII") << QByteArray("a");
    QTest::newRow("two bytes") << QByteArray("\xc3\xa4");
    QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac");
}

void TestTelnetTerminalScreen::longTextRunGoesInPieces()
{
    QFETCH(QByteArray, character);
    Telnet::TerminalScreen screen;
    // ASCII: 4,000,001 characters, then 3 more and "\r\n". 4,000,004 is 4 more than a multiple of
    // 80, so row 23 holds 4 characters and row 22 is the last full row.
    const QByteArray run = character.repeated(4'000'000 / character.size() + 1);
    screen.dataFromPty(run);
    screen.dataFromPty(run.left(character.size() * 3) + "\r\n");
    const QString expected = QString::fromUtf8(character).repeated(screen.columns());
    QCOMPARE(screen.lineText(screen.rows() - 3), expected); // the last full row
    QCOMPARE(screen.lineText(-1), expected);
    // That much text fills the whole back-scroll, with every line a full row of the character.
    QCOMPARE(screen.scrollbackCount(), screen.scrollbackLimit());
}

// `text` is the text the key event carries and `bytes` is what should go to the box. An empty
// `bytes` means the key is not handled.
void TestTelnetTerminalScreen::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("letter") << int(Qt::Key_A) << none << QStringLiteral("a") << QByteArray("a");
    QTest::newRow("shifted letter")
        << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A") << QByteArray("A");
    // The event text is Latin-1 ä, and the box expects its two-byte UTF-8 form.
    QTest::newRow("umlaut as the box's two bytes")
        << int(Qt::Key_Adiaeresis) << none << QString::fromLatin1("\xe4") << QByteArray("\xc3\xa4");
    QTest::newRow("enter") << int(Qt::Key_Return) << none << QStringLiteral("\r")
                           << QByteArray("\r");
    // Backspace is expected as 0x7f, not the 0x08 in its text.
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << QStringLiteral("\b")
                               << QByteArray("\x7f");
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << QStringLiteral("\t") << QByteArray("\t");
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << QStringLiteral("\x1b")
                            << QByteArray("\x1b");
    QTest::newRow("up") << int(Qt::Key_Up) << none << QString() << QByteArray("\x1b[A");
    QTest::newRow("left") << int(Qt::Key_Left) << none << QString() << QByteArray("\x1b[D");
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << QString() << QByteArray("\x1b[3~");
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << QString()
                               << QByteArray("\x1b[6~");
    QTest::newRow("f1") << int(Qt::Key_F1) << none << QString() << QByteArray("\x1bOP");
    QTest::newRow("ctrl+c") << int(Qt::Key_C) << ctrl << QStringLiteral("\x03")
                            << QByteArray("\x03");
    // With no text, Ctrl plus a letter gives the letter's control code: D gives 0x04 and M gives
    // "\r".
    QTest::newRow("ctrl+d without text")
        << int(Qt::Key_D) << ctrl << QString() << QByteArray("\x04");
    QTest::newRow("ctrl+m") << int(Qt::Key_M) << ctrl << QString() << QByteArray("\r");
    QTest::newRow("ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << QString() << QByteArray("\x1b");
    QTest::newRow("ctrl+backslash")
        << int(Qt::Key_Backslash) << ctrl << QString() << QByteArray("\x1c");
    // Alt is expected as ESC in front of the key's text.
    QTest::newRow("alt+b") << int(Qt::Key_B) << int(Qt::AltModifier) << QStringLiteral("b")
                           << QByteArray("\x1b"
                                         "b");
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << QString()
                                 << QByteArray();
}

void TestTelnetTerminalScreen::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    Typed t;
    const bool handled = t.screen.sendKey(key, Qt::KeyboardModifiers(modifiers), text);
    // sendKey returns true exactly when it wrote bytes.
    QCOMPARE(handled, !bytes.isEmpty());
    QCOMPARE(t.out, bytes);
}

void TestTelnetTerminalScreen::cursorKeysFollowTheApplicationMode()
{
    Typed t;
    // ?1h switches up to ESC O A and ?1l switches back to ESC [ A; both bytes land in one buffer
    // in that order.
    t.screen.dataFromPty("\x1b[?1h"); // the box's editor asks for application cursor keys
    t.screen.sendKey(Qt::Key_Up, Qt::NoModifier, {});
    t.screen.dataFromPty("\x1b[?1l");
    t.screen.sendKey(Qt::Key_Up, Qt::NoModifier, {});
    QCOMPARE(t.out, QByteArray("\x1bOA\x1b[A"));
}

void TestTelnetTerminalScreen::answersStatusRequests()
{
    Typed t;
    // Moves the cursor to row 3, column 5 and asks for its position; the reply goes out through
    // the write callback in the same 1-based form.
    t.screen.dataFromPty("\x1b[3;5H\x1b[6n");
    QCOMPARE(t.out, QByteArray("\x1b[3;5R"));
}

void TestTelnetTerminalScreen::textAcrossRows()
{
    Telnet::TerminalScreen screen;
    screen.dataFromPty("first line\r\nsecond\r\nthird");
    // From column 6 of row 0 to column 2 of row 2: the first row is cut at its start, the last one
    // is cut after its end column, and the rows are joined with "\n".
    QCOMPARE(screen.text(QPoint(6, 0), QPoint(2, 2)), QStringLiteral("line\nsecond\nthi"));
    // Swapping the ends gives the same text, so the order of the two points does not matter.
    QCOMPARE(screen.text(QPoint(2, 2), QPoint(6, 0)), QStringLiteral("line\nsecond\nthi"));
}

QTEST_GUILESS_MAIN(TestTelnetTerminalScreen)
#include "tst_telnetterminalscreen.moc"
