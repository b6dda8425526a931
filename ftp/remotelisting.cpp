/*
 * Keeps the remote folder's parsed entries in display order and converts between the box's byte
 * names and the names shown. Entry names are stored as Latin-1 characters, one per byte, so
 * boxName() gives the exact bytes back for requests, and decoding for display happens only on
 * demand through boxNameToDisplay().
 */
#include "ftp/remotelisting.h"

#include "app/textconv.h"

#include <QStringDecoder>

#include <algorithm>

namespace Ftp {

QString boxNameToDisplay(const QByteArray &boxName)
{
    // A stateless decoder makes hasError() describe this name alone; one invalid sequence sends
    // the whole name through BoxTextToLocal instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(boxName);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(BoxTextToLocal(boxName));
}

QByteArray localNameToBox(const QString &localName)
{
    return localName.toUtf8();
}

bool RemoteListing::addLine(const QByteArray &line, bool listAll)
{
    std::optional<DIR_ENTRY> entry = parseListingLine(line, listAll);
    if (!entry)
        return false;
    m_entries.append(std::move(*entry));
    return true;
}

void RemoteListing::sort()
{
    // The stable sort keeps entries that compare equal in the order the listing gave them.
    std::stable_sort(m_entries.begin(), m_entries.end(), &RemoteListing::lessThan);
}

bool RemoteListing::lessThan(const DIR_ENTRY &a, const DIR_ENTRY &b)
{
    if (a.EntryKind != b.EntryKind)
        return a.EntryKind < b.EntryKind;
    const QString &textA = a.EntryName;
    const QString &textB = b.EntryName;
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        // Only A-Z are folded, by adding 32, so "apple" sorts before "Banana", while "_" (0x5F)
        // sorts before "a" but after "A" would otherwise; shorter names sharing a prefix come
        // first, "ab" before "abc".
        return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    };
    const qsizetype common = std::min(textA.size(), textB.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = fold(textA.at(i));
        const char16_t y = fold(textB.at(i));
        if (x != y)
            return x < y;
    }
    return textA.size() < textB.size();
}

void RemoteListing::rename(qsizetype i, const QByteArray &boxName)
{
    // Latin-1 keeps each box byte as one character, the same form in which parseListingLine stores
    // names.
    m_entries[i].EntryName = QString::fromLatin1(boxName);
}

qsizetype RemoteListing::indexOf(const QByteArray &boxName) const
{
    const QString wanted = QString::fromLatin1(boxName);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).EntryName == wanted)
            return i;
    }
    return -1;
}

qsizetype RemoteListing::findDisplayName(const QString &name) const
{
    const QString wanted = name.toLower();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).EntryName == QLatin1String(".."))
            continue;
        if (displayName(i).toLower() == wanted)
            return i;
    }
    return -1;
}

qint64 RemoteListing::lookupSize(const QString &displayName, double *size) const
{
    const qsizetype i = findDisplayName(displayName);
    if (i < 0)
        return -1;
    const DIR_ENTRY &entry = m_entries.at(i);
    // Folders and links report 0 whatever their size column says; an unknown file size (-1)
    // converts to -1, the same value as no entry.
    const double value = entry.EntryKind == entryFile ? entry.EntrySize : 0.0;
    if (size)
        *size = value;
    return static_cast<qint64>(value);
}

void RemoteListing::sessionClosed()
{
    // A session closed before any folder was known keeps the earlier lastDir for the reconnect.
    if (!m_currentDir.isEmpty())
        m_lastDir = m_currentDir;
    m_currentDir.clear();
}

} // namespace Ftp
