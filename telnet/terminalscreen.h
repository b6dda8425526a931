#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <deque>
#include <functional>

struct VTerm;
struct VTermScreen;

namespace Telnet {

// The VT100 screen of the Telnet terminal on libvterm: the box's bytes go in through
// dataFromPty, keys come out through the writer set with setWriteToPty (cursor keys follow the
// box's cursor-key mode). Lines scrolled off the top are kept as back-scroll. No widget here:
// TerminalView paints what this holds.
class TerminalScreen : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultRows = 25;
    static constexpr int defaultColumns = 80;
    static constexpr int defaultScrollback = 100;
    // libvterm 0.1.4 keeps at most 16 parameters of a control sequence and writes past its
    // parser state on the 17th; the extra ones are cut before they reach it.
    static constexpr int maxSequenceParameters = 16;
    // Digits of one parameter beyond these go: no screen needs larger numbers, and the
    // library's counters would overflow.
    static constexpr int maxParameterDigits = 4;
    // The library takes stack for each byte of a text run it is given; it gets no more at once.
    static constexpr int maxWritePiece = 4096;

    struct Cell
    {
        QString text; // empty for the right half of a wide character
        QColor foreground;
        QColor background;
        bool bold = false;
        bool underline = false;
        bool italic = false;
        bool blink = false;
        bool reverse = false;
        bool strike = false;
        int width = 1;
    };

    explicit TerminalScreen(QObject *parent = nullptr);
    TerminalScreen(int rows, int columns, int scrollback, QObject *parent = nullptr);
    ~TerminalScreen() override;

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int scrollbackLimit() const { return m_scrollbackLimit; }
    int scrollbackCount() const { return int(m_scrollback.size()); }

    // Rows 0 .. rows()-1 are the screen; -1 is the newest back-scroll line, down to
    // -scrollbackCount(). Cells outside give a blank in the default colours.
    Cell cell(int row, int column) const;
    // The text of one row without trailing blanks.
    QString lineText(int row) const;
    // The text from `from` to `to` (x = column, y = row as for cell()), both included, in
    // reading order whichever comes first; rows end with LF, trailing blanks dropped.
    QString text(QPoint from, QPoint to) const;

    QPoint cursorPosition() const; // x = column, y = row
    bool cursorVisible() const { return m_cursorVisible; }
    QColor defaultForeground() const { return m_defaultForeground; }
    QColor defaultBackground() const { return m_defaultBackground; }
    QString title() const { return m_title; }

    void setWriteToPty(std::function<void(const QByteArray &)> writer);
    // One key as the keyboard gives it; false when the key means nothing to a terminal.
    bool sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    // Bytes that go out as typed, unchanged (pasted text).
    void sendInput(const QByteArray &bytes);
    // Back to the power-on state; the back-scroll is emptied too.
    void reset();

public slots:
    void dataFromPty(const QByteArray &data);

signals:
    void changed(); // cells, cursor or back-scroll changed; repaint
    void bell();

private:
    // Where the box's byte stream stands, as libvterm's parser sees it.
    enum class InputState { Text, Escape, Csi, CsiIntermediate };

    void setUp();
    Cell blankCell() const;
    void sanitize(const QByteArray &data, QByteArray &out);
    void sequenceByte(unsigned char c, QByteArray &out, bool append);
    void writePieces(const QByteArray &bytes);

    VTerm *m_vterm = nullptr;
    VTermScreen *m_screen = nullptr;
    int m_rows;
    int m_columns;
    int m_scrollbackLimit;
    std::deque<QList<Cell>> m_scrollback; // front is the oldest line
    std::function<void(const QByteArray &)> m_writeToPty;
    QByteArray m_utf8; // a character whose last bytes are still to come
    int m_utf8Missing = 0;
    InputState m_inputState = InputState::Text;
    bool m_csiHasParameters = false; // leader bytes may come only before them
    bool m_csiLeader = false;
    bool m_csiCut = false; // the parameter limit is reached: drop the rest
    int m_csiSeparators = 0;
    int m_csiDigits = 0;
    QColor m_defaultForeground = Qt::black;
    QColor m_defaultBackground = Qt::white;
    bool m_cursorVisible = true;
    bool m_damaged = false;
    QString m_title;

    friend struct TerminalScreenCallbacks;
};

} // namespace Telnet
