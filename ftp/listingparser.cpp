#include "ftp/listingparser.h"

namespace Ftp {

namespace {
constexpr int maxLineLength = 511;
constexpr int minLineLength = 52;
constexpr int sizeColumn = 32;
constexpr int dateColumnWidth = 12;
constexpr qint64 maxSize = qint64(1) << 53;
static_assert(double(maxSize) == maxEntrySize);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

qint32 permissionValue(const QByteArray &mode)
{
    // Characters 1-3 owner, 4-6 group, 7-9 other of the full mode; here without the kind letter.
    auto digit = [&mode](int first) {
        qint32 value = 0;
        if (mode.size() > first && mode.at(first) == 'r')
            value += 4;
        if (mode.size() > first + 1 && mode.at(first + 1) == 'w')
            value += 2;
        if (mode.size() > first + 2 && mode.at(first + 2) == 'x')
            value += 1; // "s" and "t" count nothing
        return value;
    };
    return digit(0) * 100 + digit(3) * 10 + digit(6);
}

std::optional<DIR_ENTRY> parseListingLine(const QByteArray &rawLine, bool listAll)
{
    QByteArray line = rawLine.left(maxLineLength);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() < minLineLength)
        return std::nullopt; // "total 8", empty lines

    int pos = sizeColumn;
    while (pos < line.size() && line.at(pos) == ' ')
        ++pos;
    // A sign makes the run a size no file has ("-5"); so does a run beyond maxEntrySize, which
    // is read on to its end so that the name stays where it is.
    bool known = true;
    if (pos + 1 < line.size() && (line.at(pos) == '-' || line.at(pos) == '+')
        && isDigit(line.at(pos + 1))) {
        known = false;
        ++pos;
    }
    qint64 value = 0;
    while (pos < line.size() && isDigit(line.at(pos))) {
        const int digit = line.at(pos) - '0';
        if (known && value > (maxSize - digit) / 10)
            known = false;
        if (known)
            value = value * 10 + digit;
        ++pos;
    }
    const double size = known ? double(value) : unknownEntrySize;
    // one blank, the date column, one blank, then the name to the end of the line
    pos += 1 + dateColumnWidth + 1;
    if (pos >= line.size())
        return std::nullopt; // no name left
    const QByteArray name = line.mid(pos);

    if (name == ".")
        return std::nullopt;
    if (name.startsWith('.') && !listAll && !(name.size() > 1 && name.at(1) == '.'))
        return std::nullopt;

    DIR_ENTRY entry;
    entry.EntryName = QString::fromLatin1(name);
    entry.EntrySize = size;
    entry.EntryPerm = permissionValue(line.mid(1, 9));
    switch (line.at(0)) {
    case 'd':
        entry.EntryKind = entryFolder;
        break;
    case 'l':
        entry.EntryKind = entryLink;
        break;
    default:
        entry.EntryKind = entryFile;
    }
    return entry;
}

std::optional<DIR_ENTRY> parseListingLine(const QString &line, bool listAll)
{
    return parseListingLine(line.toLatin1(), listAll);
}

QString linkName(const QString &caption)
{
    const qsizetype arrow = caption.indexOf(QLatin1String(" -> "));
    return arrow < 0 ? caption : caption.left(arrow);
}

bool isSafePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/')
            || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

} // namespace Ftp
