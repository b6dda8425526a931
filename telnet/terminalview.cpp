/*
 * Shows a TerminalScreen as a widget: it owns the screen, paints its cells on a fixed character
 * grid, and turns keys, mouse drags, wheel turns and clipboard actions into screen input,
 * selection or scrolling. m_scrollOffset counts lines scrolled back, so visible line n shows
 * screen row n - m_scrollOffset, and negative rows come from the back-scroll. Selection points use
 * those same screen rows, so a selection stays on its text when the view scrolls. Each change of
 * the screen clamps the offset again and repaints. The sizing rule (fitCells, fitFont,
 * applySizingRule) picks a font and cell size that fit 80 by 25 cells in the widget.
 */
#include "telnet/terminalview.h"

#include "telnet/terminalscreen.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Lines scrolled for each wheel notch of 120 angle units.
constexpr int wheelLines = 3;

// Reading order: row first, then column within the row.
bool before(QPoint a, QPoint b)
{
    return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
}

} // namespace

TerminalView::TerminalView(QWidget *parent)
    : QWidget(parent)
    , m_screen(new Telnet::TerminalScreen(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    m_font = QFont(QStringLiteral("Fixedsys"));
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    // The same three-pixel gap between font and line height that fitCells uses.
    m_font.setPixelSize(std::max(1, m_lineHeight - 3));
    connect(m_screen, &Telnet::TerminalScreen::changed, this, [this] {
        setScrollOffset(m_scrollOffset); // the back-scroll may have moved on under it
        update();
    });
}

TerminalView::~TerminalView() = default;

void TerminalView::setCellSize(int charWidth, int lineHeight)
{
    m_charWidth = std::max(1, charWidth);
    m_lineHeight = std::max(1, lineHeight);
    updateGeometry();
    update();
}

void TerminalView::setTerminalFont(const QFont &font)
{
    m_font = font;
    m_font.setFixedPitch(true);
    update();
}

// Fits the default 80 by 25 grid, not the screen's own size. With zero margins, 800x500 gives
// cells of 10x20 and a 17-pixel font.
TerminalView::CellFit TerminalView::fitCells(const QSize &viewSize)
{
    const int w = viewSize.width() - terminalMargins.left() - terminalMargins.right();
    const int h = viewSize.height() - terminalMargins.top() - terminalMargins.bottom();
    CellFit fit;
    fit.charWidth = std::max(1, w / Telnet::TerminalScreen::defaultColumns);
    fit.lineHeight = std::max(1, h / Telnet::TerminalScreen::defaultRows);
    fit.fontPixelHeight = std::max(1, fit.lineHeight - 3);
    return fit;
}

TerminalView::CellFit TerminalView::fitFont(const QFont &font, const QSize &viewSize)
{
    const CellFit room = fitCells(viewSize);
    QFont sized = font;
    CellFit fit{1, 1, 1};
    // Line heights grow with the pixel size, so the first size that fits from the top is the
    // largest one; the room's line height bounds the search.
    for (int pixels = room.lineHeight; pixels >= 1; --pixels) {
        sized.setPixelSize(pixels);
        const QFontMetrics metrics(sized);
        // The line height is the larger of height and line spacing, so rows drawn at that pitch do
        // not overlap.
        fit = {std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))),
               std::max({1, metrics.height(), metrics.lineSpacing()}), pixels};
        if (fit.charWidth <= room.charWidth && fit.lineHeight <= room.lineHeight)
            return fit;
    }
    return fit; // too small for any size: the smallest font, cropped
}

void TerminalView::applySizingRule()
{
    // Works from the widget's current size; the font is sized before setCellSize triggers the
    // repaint.
    const CellFit fit = fitFont(m_font, size());
    m_font.setPixelSize(fit.fontPixelHeight);
    setCellSize(fit.charWidth, fit.lineHeight);
}

QSize TerminalView::sizeHint() const
{
    return QSize(
        terminalMargins.left() + m_screen->columns() * m_charWidth + terminalMargins.right(),
        terminalMargins.top() + m_screen->rows() * m_lineHeight + terminalMargins.bottom());
}

void TerminalView::setScrollOffset(int lines)
{
    // Offset 0 is the live screen, and it can go no further back than the stored back-scroll. With
    // 10 lines kept, a request for 25 becomes 10.
    const int clamped = std::clamp(lines, 0, m_screen->scrollbackCount());
    if (clamped == m_scrollOffset)
        return;
    m_scrollOffset = clamped;
    update();
}

void TerminalView::setSelection(QPoint from, QPoint to)
{
    m_selectionStart = from;
    m_selectionEnd = to;
    m_hasSelection = true;
    update();
}

void TerminalView::clearSelection()
{
    if (!m_hasSelection)
        return;
    m_hasSelection = false;
    update();
}

QString TerminalView::selectedText() const
{
    if (!m_hasSelection)
        return {};
    return m_screen->text(m_selectionStart, m_selectionEnd);
}

bool TerminalView::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    // The cut is in UTF-16 characters and happens after trailing blanks were dropped by text().
    QGuiApplication::clipboard()->setText(text.left(clipboardLimit));
    return true;
}

QByteArray TerminalView::pasteClipboard()
{
    // The limit applies before UTF-8 encoding, so the byte count can exceed it. The returned bytes
    // are what went to sendInput, which drops them when no writer is set.
    const QByteArray bytes = QGuiApplication::clipboard()->text().left(clipboardLimit).toUtf8();
    m_screen->sendInput(bytes);
    return bytes;
}

bool TerminalView::isSelected(int row, int column) const
{
    if (!m_hasSelection)
        return false;
    QPoint a = m_selectionStart;
    QPoint b = m_selectionEnd;
    // A selection dragged up or left is stored end before start; this orders it so the inclusive
    // test works both ways.
    if (before(b, a))
        std::swap(a, b);
    const QPoint p(column, row);
    return !before(p, a) && !before(b, p);
}

QPoint TerminalView::cellAt(const QPoint &pixel) const
{
    const int col = (pixel.x() - terminalMargins.left()) / m_charWidth;
    const int row = (pixel.y() - terminalMargins.top()) / m_lineHeight;
    // Clamps to the visible grid first, then shifts by the scroll offset. With offset 5, a click
    // on the top line gives row -5 of the back-scroll.
    return QPoint(std::clamp(col, 0, m_screen->columns() - 1),
                  std::clamp(row, 0, m_screen->rows() - 1) - m_scrollOffset);
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_screen->defaultBackground());

    // The sizing rule gives cells of the font's own width; a font set without it that is wider
    // than the cells is narrowed, so characters never run into their neighbours.
    QFont normal = m_font;
    const qreal advance = QFontMetricsF(normal).horizontalAdvance(QLatin1Char('M'));
    if (advance > m_charWidth)
        normal.setStretch(std::max(1, int(100.0 * m_charWidth / advance)));
    QFont bold = normal;
    bold.setBold(true);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QPoint cursor = m_screen->cursorPosition();
    // Cursor coordinates are live-screen rows, so the cursor is hidden while scrolled back.
    const bool showCursor = m_screen->cursorVisible() && m_scrollOffset == 0;

    for (int line = 0; line < m_screen->rows(); ++line) {
        const int row = line - m_scrollOffset;
        const int y = terminalMargins.top() + line * m_lineHeight;
        for (int col = 0; col < m_screen->columns(); ++col) {
            const Telnet::TerminalScreen::Cell cell = m_screen->cell(row, col);
            if (cell.width == 0)
                continue; // right half of a wide character
            QColor fg = cell.foreground;
            QColor bg = cell.background;
            // Reverse video comes first, so selection colours override it.
            if (cell.reverse)
                std::swap(fg, bg);
            if (isSelected(row, col)) {
                fg = highlightText;
                bg = highlight;
            }
            const bool atCursor = showCursor && row == cursor.y() && col == cursor.x();
            // With focus the cursor cell is drawn inverted; without focus it gets only an outline
            // (below).
            if (atCursor && hasFocus())
                std::swap(fg, bg);
            const QRect box(terminalMargins.left() + col * m_charWidth, y,
                            m_charWidth * std::max(1, cell.width), m_lineHeight);
            // The whole widget was already filled with the default background, so only other
            // colours need a fill.
            if (bg != m_screen->defaultBackground())
                p.fillRect(box, bg);
            if (atCursor && !hasFocus()) {
                p.setPen(fg);
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
            if (cell.text.isEmpty() || cell.text == QLatin1String(" "))
                continue;
            // One font object is reused across cells, so underline, italic and strike-out must be
            // set again for every cell.
            QFont &font = cell.bold ? bold : normal;
            font.setUnderline(cell.underline);
            font.setItalic(cell.italic);
            font.setStrikeOut(cell.strike);
            p.setFont(font);
            p.setPen(fg);
            // TextDontClip lets glyphs that overhang their cell still be drawn.
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, cell.text);
        }
    }
}

bool TerminalView::event(QEvent *event)
{
    // Ctrl+letter belongs to the box's shell (Ctrl+C, Ctrl+D, ...), not to a window shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A
            && key->key() <= Qt::Key_Z) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (shift && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // Shift+PageUp and Shift+PageDown scroll half a screen and are never sent to the box.
        const int page = m_screen->rows() / 2;
        setScrollOffset(m_scrollOffset + (event->key() == Qt::Key_PageUp ? page : -page));
        event->accept();
        return;
    }
    if (m_screen->sendKey(event->key(), event->modifiers(), event->text())) {
        // Any key that reaches the box returns the view to the live screen.
        setScrollOffset(0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press anchors a new, empty selection at the clicked cell.
    m_hasSelection = false;
    m_selectionStart = m_selectionEnd = cellAt(event->position().toPoint());
    update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_selectionEnd = cellAt(event->position().toPoint());
    // The selection shows once the drag leaves the start cell, and it stays shown even if the drag
    // comes back to it.
    m_hasSelection = m_selectionEnd != m_selectionStart || m_hasSelection;
    update();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // Integer division: a wheel that reports less than 120 units per event does not scroll.
    // Turning the wheel away from the user gives a positive value, which scrolls back into
    // history.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    setScrollOffset(m_scrollOffset + notches * wheelLines);
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the box's shell (completion)
}
