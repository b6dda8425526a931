#include "telnet/terminalscreen.h"

#include <vterm.h>

#include <algorithm>

namespace Telnet {

namespace {

QColor toQColor(const VTermScreen *screen, VTermColor color)
{
    vterm_screen_convert_color_to_rgb(screen, &color);
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermColor toVTermColor(const QColor &color)
{
    VTermColor c;
    vterm_color_rgb(&c, uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
    return c;
}

VTermModifier toVTermModifier(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey toVTermKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

} // namespace

struct TerminalScreenCallbacks
{
    static TerminalScreen::Cell toCell(const TerminalScreen *self, const VTermScreenCell &vcell)
    {
        TerminalScreen::Cell c;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vcell.chars[i]; ++i) {
            const char32_t ch = vcell.chars[i];
            c.text += QString::fromUcs4(&ch, 1);
        }
        if (vcell.width == 1 && c.text.isEmpty())
            c.text = QStringLiteral(" ");
        c.width = vcell.width;
        c.foreground = toQColor(self->m_screen, vcell.fg);
        c.background = toQColor(self->m_screen, vcell.bg);
        c.bold = vcell.attrs.bold;
        c.underline = vcell.attrs.underline != VTERM_UNDERLINE_OFF;
        c.italic = vcell.attrs.italic;
        c.blink = vcell.attrs.blink;
        c.reverse = vcell.attrs.reverse;
        c.strike = vcell.attrs.strike;
        return c;
    }

    static int damage(VTermRect, void *user)
    {
        static_cast<TerminalScreen *>(user)->m_damaged = true;
        return 1;
    }

    static int moveCursor(VTermPos, VTermPos, int visible, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        self->m_cursorVisible = visible;
        self->m_damaged = true;
        return 1;
    }

    static int setTermProp(VTermProp prop, VTermValue *val, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            self->m_cursorVisible = val->boolean;
            self->m_damaged = true;
            break;
        case VTERM_PROP_TITLE:
            self->m_title = QString::fromUtf8(val->string);
            break;
        default:
            break;
        }
        return 1;
    }

    static int bell(void *user)
    {
        emit static_cast<TerminalScreen *>(user)->bell();
        return 1;
    }

    static int pushLine(int cols, const VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        if (self->m_scrollbackLimit <= 0)
            return 1;
        QList<TerminalScreen::Cell> line;
        line.reserve(cols);
        for (int i = 0; i < cols; ++i)
            line.append(toCell(self, cells[i]));
        self->m_scrollback.push_back(std::move(line));
        while (int(self->m_scrollback.size()) > self->m_scrollbackLimit)
            self->m_scrollback.pop_front();
        self->m_damaged = true;
        return 1;
    }

    static int popLine(int, VTermScreenCell *, void *)
    {
        // The screen never grows, so nothing comes back down from the back-scroll.
        return 0;
    }

    static void output(const char *s, size_t len, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        if (self->m_writeToPty)
            self->m_writeToPty(QByteArray(s, qsizetype(len)));
    }
};

namespace {

const VTermScreenCallbacks screenCallbacks = {
    TerminalScreenCallbacks::damage,
    nullptr, // moverect: libvterm reports the moved area as damage instead
    TerminalScreenCallbacks::moveCursor,
    TerminalScreenCallbacks::setTermProp,
    TerminalScreenCallbacks::bell,
    nullptr, // resize: the size is fixed
    TerminalScreenCallbacks::pushLine,
    TerminalScreenCallbacks::popLine,
};

} // namespace

TerminalScreen::TerminalScreen(QObject *parent)
    : TerminalScreen(defaultRows, defaultColumns, defaultScrollback, parent)
{}

TerminalScreen::TerminalScreen(int rows, int columns, int scrollback, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_columns(columns)
    , m_scrollbackLimit(scrollback)
{
    m_vterm = vterm_new(rows, columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, TerminalScreenCallbacks::output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    setUp();
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vterm);
}

void TerminalScreen::setUp()
{
    VTermState *state = vterm_obtain_state(m_vterm);
    // Black on white, as the terminal is set up; the box's colours come from the palette.
    const VTermColor fg = toVTermColor(m_defaultForeground);
    const VTermColor bg = toVTermColor(m_defaultBackground);
    vterm_state_set_default_colors(state, &fg, &bg);
    vterm_screen_reset(m_screen, 1);
    m_cursorVisible = true;
}

void TerminalScreen::reset()
{
    m_scrollback.clear();
    m_utf8.clear();
    m_utf8Missing = 0;
    m_inputState = InputState::Text;
    setUp();
    m_damaged = false;
    emit changed();
}

void TerminalScreen::setWriteToPty(std::function<void(const QByteArray &)> writer)
{
    m_writeToPty = std::move(writer);
}

void TerminalScreen::sendInput(const QByteArray &bytes)
{
    if (m_writeToPty && !bytes.isEmpty())
        m_writeToPty(bytes);
}

void TerminalScreen::sanitize(const QByteArray &data, QByteArray &out)
{
    // libvterm 0.1.4 decodes UTF-8 across the controls and sequences that come between the
    // bytes of a character, and gives a C1 control (U+0080..U+009F) a width of -1, which moves
    // its cursor off the left edge. So characters are decoded here: only whole, valid ones go
    // on, a broken one as U+FFFD, C1 controls not at all.
    static const QByteArray replacement("\xef\xbf\xbd");
    auto brokenCharacter = [&] {
        m_utf8.clear();
        m_utf8Missing = 0;
        out.append(replacement);
        sequenceByte(0x80, out, false);
    };
    for (const char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if (m_utf8Missing > 0 && (c & 0xc0) == 0x80) {
            m_utf8.append(ch);
            if (--m_utf8Missing > 0)
                continue;
            const QString decoded = QString::fromUtf8(m_utf8);
            const char32_t code
                = decoded.size() == 1 || decoded.size() == 2 ? decoded.toUcs4().value(0) : 0xfffd;
            if (code >= 0x80 && code <= 0x9f) {
                m_utf8.clear();
                continue;
            }
            out.append(code == 0xfffd ? replacement : m_utf8);
            m_utf8.clear();
            sequenceByte(0x80, out, false);
            continue;
        }
        if (m_utf8Missing > 0)
            brokenCharacter();
        if (c < 0x80) {
            sequenceByte(c, out, true);
            continue;
        }
        const int length = c >= 0xc2 && c <= 0xdf   ? 2
                           : c >= 0xe0 && c <= 0xef ? 3
                           : c >= 0xf0 && c <= 0xf4 ? 4
                                                    : 0;
        if (length == 0) {
            brokenCharacter(); // a stray continuation byte, or one that never leads
            continue;
        }
        m_utf8 = QByteArray(1, ch);
        m_utf8Missing = length - 1;
    }
}

void TerminalScreen::sequenceByte(unsigned char c, QByteArray &out, bool append)
{
    // Follows the library's parser through ESC [ leader, parameters, intermediates, final byte.
    // CAN and SUB abort a sequence, ESC starts a new one, other C0 controls are executed
    // without leaving it; any other byte out of place ends it as invalid. Where unsure, this
    // takes more for a sequence than the library does: cutting those does no harm. A byte
    // above 0x7F stands for a whole character, which the caller appends itself.
    const char ch = static_cast<char>(c);
    if (c == 0x1b) {
        m_inputState = InputState::Escape;
    } else if (c == 0x18 || c == 0x1a) {
        m_inputState = InputState::Text;
    } else if (c >= 0x20 && c != 0x7f) {
        switch (m_inputState) {
        case InputState::Text:
            break;
        case InputState::Escape:
            // libvterm 0.1.4 stays in its escape state over intermediates and characters
            // beyond ASCII: ESC SP [ and ESC 0xFF [ start a control sequence there as well.
            if ((c >= 0x20 && c <= 0x2f) || c > 0x7e)
                break;
            if (c == '[') {
                m_inputState = InputState::Csi;
                m_csiHasParameters = false;
                m_csiLeader = false;
                m_csiCut = false;
                m_csiSeparators = 0;
                m_csiDigits = 0;
            } else {
                m_inputState = InputState::Text;
            }
            break;
        case InputState::Csi:
            if (c >= '0' && c <= '9') {
                m_csiHasParameters = true;
                if (m_csiCut || m_csiDigits >= maxParameterDigits)
                    return;
                ++m_csiDigits;
            } else if (c == ';' || c == ':') {
                m_csiHasParameters = true;
                m_csiDigits = 0;
                if (m_csiCut || m_csiSeparators + 1 >= maxSequenceParameters) {
                    m_csiCut = true;
                    return;
                }
                ++m_csiSeparators;
            } else if (c >= 0x3c && c <= 0x3f) {
                if (m_csiHasParameters)
                    m_inputState = InputState::Text;
                m_csiLeader = true;
            } else if (c >= 0x20 && c <= 0x2f) {
                m_inputState = InputState::CsiIntermediate;
            } else {
                m_inputState = InputState::Text; // the final byte, or an invalid one
                // REP (CSI n b) loops for ever in libvterm 0.1.4 when no character went
                // before it; no shell needs it, so it becomes a final byte the library ignores.
                if (c == 'b' && !m_csiLeader) {
                    if (append)
                        out.append('z');
                    return;
                }
            }
            break;
        case InputState::CsiIntermediate:
            if (c > 0x2f)
                m_inputState = InputState::Text;
            break;
        }
    }
    if (append)
        out.append(ch);
}

void TerminalScreen::writePieces(const QByteArray &bytes)
{
    // Cut only between characters: libvterm 0.1.4 would turn both halves of a cut UTF-8
    // character into replacement characters.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(bytes.size(), start + maxWritePiece);
        qsizetype cut = end;
        while (cut < bytes.size() && cut > start
               && (static_cast<unsigned char>(bytes.at(cut)) & 0xc0) == 0x80)
            --cut;
        if (cut > start)
            end = cut;
        vterm_input_write(m_vterm, bytes.constData() + start, size_t(end - start));
        start = end;
    }
}

void TerminalScreen::dataFromPty(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    QByteArray bytes;
    bytes.reserve(data.size());
    sanitize(data, bytes);
    if (bytes.isEmpty())
        return;
    writePieces(bytes);
    vterm_screen_flush_damage(m_screen);
    if (m_damaged) {
        m_damaged = false;
        emit changed();
    }
}

bool TerminalScreen::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const VTermModifier mod = toVTermModifier(modifiers);
    const VTermKey vkey = toVTermKey(key);
    if (vkey != VTERM_KEY_NONE) {
        // Shift+Tab is Backtab with Shift already taken away by some platforms.
        const VTermModifier keyMod
            = key == Qt::Key_Backtab ? VTermModifier(mod | VTERM_MOD_SHIFT) : mod;
        vterm_keyboard_key(m_vterm, vkey, keyMod);
        return true;
    }
    const bool alt = modifiers & Qt::AltModifier;
    if (modifiers & Qt::ControlModifier) {
        // The control byte of the key as a VT100 keyboard makes it, from the key code: the
        // platform's text is already a control byte, or empty. (libvterm would send Ctrl+I, J,
        // M and [ as CSI u sequences, which the box's shell does not know.)
        int control = -1;
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            control = key - Qt::Key_A + 1;
        else if (key == Qt::Key_At || key == Qt::Key_Space)
            control = 0;
        else if (key >= Qt::Key_BracketLeft && key <= Qt::Key_Underscore) // [ \ ] ^ _
            control = key - Qt::Key_BracketLeft + 0x1b;
        if (control >= 0) {
            QByteArray bytes;
            if (alt)
                bytes.append('\x1b');
            bytes.append(char(control));
            if (m_writeToPty)
                m_writeToPty(bytes);
            return true;
        }
    }
    if (text.isEmpty())
        return false;
    // Shift is already in the text; Alt sends ESC before it.
    const VTermModifier textMod = alt ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    bool sent = false;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f)
            continue; // control bytes only through the keys above
        vterm_keyboard_unichar(m_vterm, uint32_t(c), textMod);
        sent = true;
    }
    return sent;
}

TerminalScreen::Cell TerminalScreen::blankCell() const
{
    Cell c;
    c.text = QStringLiteral(" ");
    c.foreground = m_defaultForeground;
    c.background = m_defaultBackground;
    return c;
}

TerminalScreen::Cell TerminalScreen::cell(int row, int column) const
{
    if (column < 0 || column >= m_columns)
        return blankCell();
    if (row < 0) {
        const int index = int(m_scrollback.size()) + row;
        if (index < 0)
            return blankCell();
        const QList<Cell> &line = m_scrollback.at(size_t(index));
        return column < line.size() ? line.at(column) : blankCell();
    }
    if (row >= m_rows)
        return blankCell();
    VTermScreenCell vcell;
    if (!vterm_screen_get_cell(m_screen, VTermPos{row, column}, &vcell))
        return blankCell();
    return TerminalScreenCallbacks::toCell(this, vcell);
}

QString TerminalScreen::lineText(int row) const
{
    QString line;
    for (int col = 0; col < m_columns; ++col)
        line += cell(row, col).text;
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

QString TerminalScreen::text(QPoint from, QPoint to) const
{
    if (std::make_pair(to.y(), to.x()) < std::make_pair(from.y(), from.x()))
        std::swap(from, to);
    QString result;
    for (int row = from.y(); row <= to.y(); ++row) {
        const int first = row == from.y() ? std::max(0, from.x()) : 0;
        const int last = row == to.y() ? std::min(m_columns - 1, to.x()) : m_columns - 1;
        QString part;
        for (int col = first; col <= last; ++col)
            part += cell(row, col).text;
        while (part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        result += part;
        if (row != to.y())
            result += QLatin1Char('\n');
    }
    return result;
}

QPoint TerminalScreen::cursorPosition() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &pos);
    return QPoint(pos.col, pos.row);
}

} // namespace Telnet
