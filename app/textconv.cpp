/*
 * Converts paths and names between the PC side and the box. It covers trailing separators for both
 * path styles, a byte mapping between two-byte letters and single bytes, splitting text into
 * lines, and reading a leading number. None of the functions keeps state.
 */
#include "app/textconv.h"

#include <limits>

namespace {

// Example: "  C:\data " gives "C:\data\". An all-blank path trims to empty and gets just the
// separator.
QString trimmedWithTrailing(const QString &path, QChar separator)
{
    // Trim blanks and control characters, as the Windows trim functions do (everything <= ' ').
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && path.at(end - 1).unicode() <= ' ')
        --end;
    QString result = path.mid(begin, end - begin);
    if (!result.endsWith(separator))
        result.append(separator);
    return result;
}

} // namespace

QString EnsureTrailingBackslash(const QString &path)
{
    return trimmedWithTrailing(path, QLatin1Char('\\'));
}

QString EnsureTrailingSlash(const QString &path)
{
    return trimmedWithTrailing(path, QLatin1Char('/'));
}

QByteArray BoxTextToLocal(const QByteArray &boxText)
{
    QByteArray local;
    local.reserve(boxText.size());
    for (qsizetype i = 0; i < boxText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(boxText.at(i));
        // Example: 0xC3 0xA4 becomes 0xE4, since 0xA4 | 0x40 = 0xE4.
        if (byte == 0xC3 && i + 1 < boxText.size()) {
            local.append(static_cast<char>(static_cast<unsigned char>(boxText.at(i + 1)) | 0x40));
            ++i;
        } else {
            // A lone 0xC3 at the very end is kept as it is.
            local.append(static_cast<char>(byte));
        }
    }
    return local;
}

QByteArray LocalTextToBox(const QByteArray &localText)
{
    QByteArray box;
    box.reserve(localText.size() * 2);
    for (const char c : localText) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: 0xE4 becomes 0xC3 0xA4, since 0xE4 & 0xBF = 0xA4. Bytes below 0xC0, including
        // 0x80 to 0xBF, stay single bytes.
        if (byte >= 0xC0) {
            box.append(static_cast<char>(0xC3));
            box.append(static_cast<char>(byte & 0xBF));
        } else {
            box.append(c);
        }
    }
    return box;
}

int LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    qint64 value = 0;
    // Only ASCII digits count, since isDigit also accepts digits of other scripts. A sign stops
    // the scan, so "-5" gives 0. "12:30" gives 12, and values above INT_MAX are clamped to
    // INT_MAX.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

QString NormalizeBoxPathField(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only one trailing slash is removed: "/var//" gives "/var/", and "/" gives an empty string.
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QList<QByteArray> SplitBoxLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        // Example: a\r\nb\n\nc gives a, b, an empty line and c. A lone CR or LF ends one line
        // each. A trailing line end adds no empty last line, and empty data gives an empty list.
        if (c != '\r' && c != '\n')
            continue;
        lines.append(data.mid(start, i - start));
        if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}
