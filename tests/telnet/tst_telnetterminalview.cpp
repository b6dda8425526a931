/*
 * Tests TerminalView together with its TerminalScreen: how cells are fitted to a widget size, the
 * font sizing rule, painting of coloured cells inside the margins, keys turned into bytes,
 * clipboard limits, mouse selection and wheel back-scroll. Text reaches the screen through
 * dataFromPty, and outgoing bytes are caught by a lambda given to setWriteToPty. cellRect turns a
 * row and column into pixels from the view's current cell size, so the pixel checks follow
 * whatever font size the view has picked.
 */
#include "telnet/terminalscreen.h"
#include "telnet/terminalview.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

namespace {

// A shell session with colours: ls output, a prompt, a red error, a status bar in reverse.
const QByteArray colourful = "Korvex receiver - enter 'help' for a list of commands.\r\n\r\n"
                             "root@ korvex:/> ls --color /\r\n"
                             "\x1b[01;34mbin\x1b[0m  \x1b[01;34mdev\x1b[0m  \x1b[01;34mhdd\x1b[0m  "
                             "\x1b[01;36mlib\x1b[0m  \x1b[01;32minit\x1b[0m  var\r\n"
                             "\x1b[41;37m ERROR \x1b[0m \x1b[31mmount: /dev/sda1 is busy\x1b[0m\r\n"
                             "\x1b[42m  \x1b[43m  \x1b[44m  \x1b[45m  \x1b[46m  \x1b[0m\r\n"
                             "\x1b[25;1H\x1b[7m 80 x 25  back-scroll 100 \x1b[0m\x1b[8;1H"
                             "root@ korvex:/> ";

// Rectangle of one cell, offset by the fixed margins; with 8 x 15 cells, row 4 column 0 starts 60
// pixels below the top margin.
QRect cellRect(const TerminalView &view, int row, int col)
{
    const QMargins m = TerminalView::terminalMargins;
    return QRect(m.left() + col * view.charWidth(), m.top() + row * view.lineHeight(),
                 view.charWidth(), view.lineHeight());
}

} // namespace

class TestTelnetTerminalView : public QObject
{
    Q_OBJECT
private slots:
    void fitCells_data();
    void fitCells();
    void applySizingRule_data();
    void applySizingRule();
    void paintsCellsInsideTheMargins();
    void keysGoToTheBox();
    void copyAndPasteAtMost511Characters();
    void mouseSelection();
    void wheelShowsTheBackScroll();
};

void TestTelnetTerminalView::fitCells_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("charWidth");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("fontHeight");
    // 652 = 80 * 8 + 12 and 383 = 25 * 15 + 8, so the margins take 12 pixels across and 8 down;
    // one pixel less in each direction drops every value by one.
    QTest::newRow("the window's own cells") << QSize(652, 383) << 8 << 15 << 12;
    QTest::newRow("one pixel short") << QSize(651, 382) << 7 << 14 << 11;
    QTest::newRow("large panel") << QSize(1012, 633) << 12 << 25 << 22;
    // Far below any usable size, each value is still at least 1.
    QTest::newRow("too small") << QSize(20, 10) << 1 << 1 << 1;
}

void TestTelnetTerminalView::fitCells()
{
    QFETCH(QSize, size);
    QFETCH(int, charWidth);
    QFETCH(int, lineHeight);
    QFETCH(int, fontHeight);
    // fitCells is static and works from the size alone, without a view.
    const TerminalView::CellFit fit = TerminalView::fitCells(size);
    QCOMPARE(fit.charWidth, charWidth);
    QCOMPARE(fit.lineHeight, lineHeight);
    QCOMPARE(fit.fontPixelHeight, fontHeight);
}

void TestTelnetTerminalView::applySizingRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("the window's own cells") << QSize(652, 383);
    QTest::newRow("wide and low panel") << QSize(1012, 300);
    QTest::newRow("large panel") << QSize(1012, 633);
    QTest::newRow("narrow and high panel") << QSize(500, 633);
}

// The cells are the font's own: glyphs neither stretched apart nor squeezed, 80 x 25 of them
// inside the margins, and one pixel more of font size would no longer fit.
void TestTelnetTerminalView::applySizingRule()
{
    QFETCH(QSize, size);
    TerminalView view;
    // A new view starts at 8 x 15 cells, exactly the sizeHint cells.
    QCOMPARE(view.charWidth(), 8);
    QCOMPARE(view.lineHeight(), 15);
    QCOMPARE(view.sizeHint(), QSize(652, 383));
    view.resize(size);
    // The rule is applied after resize, since it reads the view's current size; w and h below are
    // the room inside the margins.
    view.applySizingRule();

    const QMargins m = TerminalView::terminalMargins;
    const int w = size.width() - m.left() - m.right();
    const int h = size.height() - m.top() - m.bottom();
    const QFontMetrics metrics(view.terminalFont());
    // Cell width is the advance of 'M'; line height is the larger of font height and line spacing.
    QCOMPARE(view.charWidth(), metrics.horizontalAdvance(QLatin1Char('M')));
    QCOMPARE(view.lineHeight(), std::max(metrics.height(), metrics.lineSpacing()));
    QVERIFY(80 * view.charWidth() <= w);
    QVERIFY(25 * view.lineHeight() <= h);
    // A font one pixel larger must overflow at least one direction, so the chosen size is the
    // largest that fits.
    QFont larger = view.terminalFont();
    larger.setPixelSize(larger.pixelSize() + 1);
    const QFontMetrics next(larger);
    QVERIFY(80 * next.horizontalAdvance(QLatin1Char('M')) > w
            || 25 * std::max(next.height(), next.lineSpacing()) > h);
    // The room is used: most of one direction is filled.
    QVERIFY(80 * view.charWidth() > w * 3 / 4 || 25 * view.lineHeight() > h * 3 / 4);
}

void TestTelnetTerminalView::paintsCellsInsideTheMargins()
{
    TerminalView view;
    view.resize(view.sizeHint());
    view.screen()->dataFromPty(colourful);
    const QImage image = view.grab().toImage();
    // Setting KVX_TERMINAL_SHOT saves the grabbed image for a manual look.
    if (const QByteArray shot = qgetenv("KVX_TERMINAL_SHOT"); !shot.isEmpty())
        image.save(QString::fromLocal8Bit(shot));

    QCOMPARE(image.size(), QSize(652, 383));
    // The margins stay white; a coloured background fills its whole cell.
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    // Three pixels in from the bottom-right corner, inside the margin.
    QCOMPARE(image.pixelColor(649, 380), QColor(Qt::white));
    const QRect error = cellRect(view, 4, 0); // " ERROR " on red
    // Both corners of the cell being red means the background covers the whole cell, with no gap
    // between lines.
    QCOMPARE(image.pixelColor(error.topLeft()), QColor(224, 0, 0));
    QCOMPARE(image.pixelColor(error.bottomRight()), QColor(224, 0, 0));
    // Each background colour covers two spaces, so column 0 is green and column 2 yellow.
    QCOMPARE(image.pixelColor(cellRect(view, 5, 0).center()), QColor(0, 224, 0));
    QCOMPARE(image.pixelColor(cellRect(view, 5, 2).center()), QColor(224, 224, 0));
    // Reverse video in the last row: black behind the text.
    QCOMPARE(image.pixelColor(cellRect(view, 24, 0).center()), QColor(Qt::black));
    // Text is drawn: the "bin" cells hold blue pixels, the cells after the prompt none.
    auto hasInk = [&](const QRect &r, const QColor &ink) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == ink)
                    return true;
        return false;
    };
    // Columns 0 to 2 of row 3 cover "bin", which is drawn in bold blue.
    QVERIFY(hasInk(cellRect(view, 3, 0).united(cellRect(view, 3, 2)), QColor(0, 0, 224)));
    // The cursor jump to row 8 puts the prompt on row index 7; column 30 lies past its 16
    // characters, so no text is drawn there.
    QVERIFY(!hasInk(cellRect(view, 7, 30), QColor(Qt::black)));
}

void TestTelnetTerminalView::keysGoToTheBox()
{
    TerminalView view;
    QByteArray sent;
    view.screen()->setWriteToPty([&sent](const QByteArray &b) { sent += b; });
    view.show();
    // Key events only reach the view once its window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::keyClicks(&view, QStringLiteral("ls"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Tab);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // Return gives CR, Up the cursor sequence, Tab a tab byte and Ctrl+C the byte 0x03.
    QCOMPARE(sent, QByteArray("ls\r\x1b[A\t\x03"));
}

void TestTelnetTerminalView::copyAndPasteAtMost511Characters()
{
    TerminalView view;
    QByteArray sent;
    view.screen()->setWriteToPty([&sent](const QByteArray &b) { sent += b; });
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("unchanged"));
    // With no selection copySelection returns false and the clipboard keeps its text.
    QVERIFY(!view.copySelection()); // nothing selected: nothing happens
    QCOMPARE(clipboard->text(), QStringLiteral("unchanged"));

    view.screen()->dataFromPty("root@ korvex:/> cat /proc/mtd\r\n" + QByteArray(80 * 10, 'x'));
    // The prompt fills columns 0 to 15; columns 16 to 28 hold the 13 characters of the command.
    view.setSelection(QPoint(16, 0), QPoint(28, 0));
    QVERIFY(view.copySelection());
    QCOMPARE(clipboard->text(), QStringLiteral("cat /proc/mtd"));
    // The whole screen holds more than 511 characters, and the copy is cut to 511.
    view.setSelection(QPoint(0, 0), QPoint(79, 24));
    QVERIFY(view.copySelection());
    QCOMPARE(clipboard->text().size(), 511);

    // 11 leading characters plus 600 more make 611; the paste keeps the first 511, tab and newline
    // included.
    clipboard->setText(QStringLiteral("echo \"a\tb\"\n") + QString(600, QLatin1Char('y')));
    const QByteArray pasted = view.pasteClipboard();
    QCOMPARE(pasted.size(), 511);
    QVERIFY(pasted.startsWith("echo \"a\tb\"\n"));
    // What pasteClipboard returns is exactly what was written to the box.
    QCOMPARE(sent, pasted);
}

void TestTelnetTerminalView::mouseSelection()
{
    TerminalView view;
    view.resize(view.sizeHint());
    view.screen()->dataFromPty("root@ korvex:/> ls /hdd\r\nmovie  music");
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Column 16 of row 0 is the start of "ls" after the prompt.
    QTest::mousePress(&view, Qt::LeftButton, {}, cellRect(view, 0, 16).center());
    QTest::mouseMove(&view, cellRect(view, 1, 4).center());
    // A move with the button held, as a drag gives it.
    QMouseEvent move(QEvent::MouseMove, cellRect(view, 1, 4).center(),
                     view.mapToGlobal(cellRect(view, 1, 4).center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellRect(view, 1, 4).center());
    QVERIFY(view.hasSelection());
    // The selection runs to column 4 of row 1, the last letter of "movie", and the two rows are
    // joined with a newline.
    QCOMPARE(view.selectedText(), QStringLiteral("ls /hdd\nmovie"));
}

void TestTelnetTerminalView::wheelShowsTheBackScroll()
{
    TerminalView view;
    view.resize(view.sizeHint());
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    view.screen()->dataFromPty(text);
    // 40 lines each ended by CRLF leave the cursor on a 41st row; with 25 rows shown, 16 have
    // scrolled off.
    QCOMPARE(view.screen()->scrollbackCount(), 16);
    // An angle delta of 1200 is ten wheel notches, more than the back-scroll holds.
    QWheelEvent up(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(),
                   QPoint(0, 120 * 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    QCOMPARE(view.scrollOffset(), 16); // no further than the oldest line
    // Negative rows count back from the live screen; -16 is the oldest line kept.
    view.setSelection(QPoint(0, -16), QPoint(6, -16));
    QCOMPARE(view.selectedText(), QStringLiteral("line 0"));
    // Typing brings the live screen back.
    view.screen()->setWriteToPty([](const QByteArray &) {});
    QTest::keyClick(&view, Qt::Key_A);
    QCOMPARE(view.scrollOffset(), 0);
}

// QTEST_MAIN creates the QApplication that the widgets and clipboard need.
QTEST_MAIN(TestTelnetTerminalView)
#include "tst_telnetterminalview.moc"
