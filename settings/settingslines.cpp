/*
 * Reads and rewrites single fields of the box's settings lines by fixed byte offsets, leaving
 * every other byte as it was. Numeric fields go through one shared parser that fails the whole
 * field on any bad digit. Writers pad a short line with blanks before overwriting. Service name
 * and provider are stored behind two hex length fields and are rebuilt together when a service is
 * renamed.
 */
#include "settings/settingslines.h"

#include "app/textconv.h"

namespace Settings {

namespace {

// Only lower- and upper-case a-f count as hex letters, and only in base 16; every other byte gives
// -1.
int digitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns -1 when the field runs past the line or any byte is not a digit, so a blank-padded
// number also fails. For example, "1A3" in base 16 gives (1*16+10)*16+3 = 419.
int numberField(const QByteArray &line, qsizetype offset, qsizetype width, int base)
{
    if (offset < 0 || width <= 0 || offset + width > line.size())
        return -1;
    int value = 0;
    for (qsizetype i = offset; i < offset + width; ++i) {
        const int digit = digitValue(line.at(i), base);
        if (digit < 0)
            return -1;
        value = value * base + digit;
    }
    return value;
}

// QByteArray::mid clips at the end, so a field cut off by a short line comes back shorter than
// `width`.
QByteArray slice(const QByteArray &line, qsizetype offset, qsizetype width)
{
    if (offset >= line.size() || width <= 0)
        return {};
    return line.mid(offset, width);
}

} // namespace

// The scan advances `i` past the second byte of each pair itself. For example, 0xC3 0xA9 gives
// 0xA9 | 0x40 = 0xE9. A 0xC3 as the very last byte is dropped.
QByteArray SettingsTextToLocal(const QByteArray &boxText)
{
    QByteArray out;
    out.reserve(boxText.size());
    for (qsizetype i = 0; i < boxText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(boxText.at(i));
        if (byte == 0xC2) {
            ++i; // the pair goes
        } else if (byte == 0xC3 && i + 1 < boxText.size()) {
            out.append(static_cast<char>(static_cast<unsigned char>(boxText.at(++i)) | 0x40));
        } else if (byte != 0xC3) {
            out.append(static_cast<char>(byte));
        }
    }
    return out;
}

QList<QByteArray> splitLines(const QByteArray &data)
{
    return SplitBoxLines(data);
}

// Reserves the exact size, which is each line plus one LF, so appending never reallocates.
QByteArray joinLines(const QList<QByteArray> &lines)
{
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 1;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &line : lines) {
        out.append(line);
        out.append('\n');
    }
    return out;
}

int hexField(const QByteArray &line, qsizetype offset, qsizetype width)
{
    return numberField(line, offset, width, 16);
}

int decimalField(const QByteArray &line, qsizetype offset, qsizetype width)
{
    return numberField(line, offset, width, 10);
}

// For example, a 20-byte line with offset 25 and width 5 first grows to 30 blanks-padded bytes.
// Text longer than the width is cut and shorter text is padded with blanks, so the line length
// never changes once it is long enough.
void putField(QByteArray &line, qsizetype offset, qsizetype width, const QByteArray &text)
{
    if (line.size() < offset + width)
        line.append(QByteArray(offset + width - line.size(), ' '));
    line.replace(offset, width, text.left(width).leftJustified(width, ' '));
}

// On a bad position field, position and entryValue stay 0. A line of 26 bytes or fewer leaves
// polarisation 0. Only ASCII a-z are upper-cased.
TransponderInfo transponderInfo(const QByteArray &tLine)
{
    TransponderInfo info;
    const int value = hexField(tLine, 1, 3);
    if (value >= 0) {
        info.position = value & 0xFFF;
        info.entryValue = value & 0xF7;
    }
    if (tLine.size() > 26) {
        const char c = tLine.at(26);
        info.polarisation = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return info;
}

QByteArray transponderKey(const QByteArray &tLine)
{
    return slice(tLine, 4, 4);
}

QByteArray serviceTransponder(const QByteArray &sLine)
{
    return slice(sLine, 1, 4);
}

QByteArray serviceKey(const QByteArray &sLine)
{
    return slice(sLine, 5, 16);
}

int serviceType(const QByteArray &sLine)
{
    return hexField(sLine, 21, 2);
}

int serviceNumber(const QByteArray &sLine)
{
    return hexField(sLine, 25, 5);
}

QByteArray serviceProviderBytes(const QByteArray &sLine)
{
    // The provider length sits in hex at 42-43 and the provider bytes start at 46.
    const int p = hexField(sLine, 42, 2);
    return p > 0 ? slice(sLine, 46, p) : QByteArray();
}

// The name follows the provider. With "05" at 42 and "0A" at 44, the provider is bytes 46-50 and
// the name is bytes 51-60. A bad provider length counts as 0.
QByteArray serviceNameBytes(const QByteArray &sLine)
{
    const int p = qMax(0, hexField(sLine, 42, 2));
    const int n = hexField(sLine, 44, 2);
    return n > 0 ? slice(sLine, 46 + p, n) : QByteArray();
}

QByteArray serviceProvider(const QByteArray &sLine)
{
    return SettingsTextToLocal(serviceProviderBytes(sLine).trimmed());
}

QByteArray serviceName(const QByteArray &sLine)
{
    return SettingsTextToLocal(serviceNameBytes(sLine).trimmed());
}

QByteArray renamedServiceLine(const QByteArray &sLine, const QByteArray &localName)
{
    const QByteArray boxName = LocalTextToBox(localName);
    // Both lengths are two hex digits, so neither can exceed 255. The provider is carried over
    // unchanged.
    if (sLine.size() < 42 || boxName.size() > 255)
        return {};
    const int p = qMax(0, hexField(sLine, 42, 2));
    QByteArray provider = slice(sLine, 46, p);
    QByteArray line = sLine.left(42);
    line += QByteArray::number(provider.size(), 16).toUpper().rightJustified(2, '0');
    line += QByteArray::number(boxName.size(), 16).toUpper().rightJustified(2, '0');
    line += provider;
    line += boxName;
    return line;
}

void setServiceNumber(QByteArray &sLine, int number)
{
    putField(sLine, 25, 5, QByteArray::number(number, 16).toUpper().rightJustified(5, '0'));
}

bool isBouquetHead(const QByteArray &line)
{
    return line.startsWith("i ");
}

bool isEntry(const QByteArray &line)
{
    return line.startsWith('F');
}

bool isSLine(const QByteArray &line)
{
    return line.startsWith('s');
}

QByteArray bouquetName(const QByteArray &head)
{
    return head.mid(2).trimmed();
}

int entryNumber(const QByteArray &fLine)
{
    return decimalField(fLine, 2, 5);
}

QByteArray entryKey(const QByteArray &fLine)
{
    return (slice(fLine, 8, 4) + slice(fLine, 13, 4) + slice(fLine, 18, 4) + slice(fLine, 23, 4))
        .toUpper();
}

void setEntryNumber(QByteArray &fLine, int number)
{
    putField(fLine, 2, 5, QByteArray::number(number).rightJustified(5, '0'));
}

// The key words are rendered in lower-case hex. entryKey upper-cases them, so keys built here
// still match service keys in either case.
QByteArray makeEntry(const QByteArray &sLine, int entryValue)
{
    QByteArray line
        = "F " + QByteArray::number(qMax(0, serviceNumber(sLine))).rightJustified(5, '0');
    const QByteArray key = serviceKey(sLine);
    for (int word = 0; word < 4; ++word) {
        const int value = qMax(0, hexField(key, word * 4, 4));
        line += ' ' + QByteArray::number(value, 16).rightJustified(4, '0');
    }
    line += ' ' + QByteArray::number(entryValue);
    return line;
}

// At most nine digits are read, and 999999999 fits in an int. Reading stops at the first
// non-digit.
int timerServiceNumber(const QByteArray &line)
{
    if (line.size() <= 44)
        return -1;
    int value = 0;
    qsizetype i = 44;
    for (; i < line.size() && line.at(i) >= '0' && line.at(i) <= '9' && i < 44 + 9; ++i)
        value = value * 10 + (line.at(i) - '0');
    return i == 44 ? -1 : value;
}

bool setTimerServiceNumber(QByteArray &line, int number)
{
    if (timerServiceNumber(line) < 0)
        return false;
    // The old number ends at the next blank or at the line's end, and the new number may be
    // shorter or longer.
    qsizetype end = line.indexOf(' ', 44);
    if (end < 0)
        end = line.size();
    line.replace(44, end - 44, QByteArray::number(number));
    return true;
}

} // namespace Settings
