#pragma once

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QWidget>

namespace Telnet {
class TerminalScreen;
}

// The Telnet terminal on the Telnet work area: paints a TerminalScreen cell by cell inside
// fixed margins and turns keys into input for the box. The cell size is set from outside;
// applySizingRule() fits 80 x 25 cells of the font's own size into the widget.
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QMargins terminalMargins{6, 4, 6, 4}; // left, top, right, bottom
    static constexpr int defaultCharWidth = 8;
    static constexpr int defaultLineHeight = 15;
    static constexpr int clipboardLimit = 511; // characters copied or pasted at most

    struct CellFit
    {
        int charWidth;
        int lineHeight;
        int fontPixelHeight; // character height without internal leading
    };

    explicit TerminalView(QWidget *parent = nullptr);
    ~TerminalView() override;

    Telnet::TerminalScreen *screen() const { return m_screen; }

    void setCellSize(int charWidth, int lineHeight);
    int charWidth() const { return m_charWidth; }
    int lineHeight() const { return m_lineHeight; }
    void setTerminalFont(const QFont &font);
    QFont terminalFont() const { return m_font; }

    // 80 columns by 25 rows in a widget of this size: the most room a cell may take, the size
    // without the margins divided by 80 and 25, and a font three pixels lower than a line.
    static CellFit fitCells(const QSize &viewSize);
    // The largest pixel size of the font whose own cell (advance by line height) still fits
    // that room: glyphs sit next to each other as the font draws them, never stretched apart
    // or squeezed; what the cells leave over stays empty at the right and bottom.
    static CellFit fitFont(const QFont &font, const QSize &viewSize);
    // Applies fitFont to the widget's own size: cell size and the font's pixel height.
    void applySizingRule();

    bool hasSelection() const { return m_hasSelection; }
    // Cells as TerminalScreen::text counts them (y < 0: back-scroll), both ends included.
    void setSelection(QPoint from, QPoint to);
    void clearSelection();
    QString selectedText() const;
    // The selection, at most 511 characters, to the clipboard as plain text; false without one.
    bool copySelection();
    // The clipboard's text, at most 511 characters, sent as typed input; returns what went out.
    QByteArray pasteClipboard();

    // How many back-scroll lines the view is moved up (0: the live screen).
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int lines);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPoint cellAt(const QPoint &pixel) const;
    bool isSelected(int row, int column) const;

    Telnet::TerminalScreen *m_screen;
    QFont m_font;
    int m_charWidth = defaultCharWidth;
    int m_lineHeight = defaultLineHeight;
    int m_scrollOffset = 0;
    bool m_hasSelection = false;
    QPoint m_selectionStart;
    QPoint m_selectionEnd;
};
