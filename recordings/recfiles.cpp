/*
 * Helpers for the recordings files on the box and for local downloads. ListingIndex turns an FTP
 * listing into a name lookup with sizes and finds a movie's name.NNN parts. nameInFolder and
 * relativeName map index paths to names checked by isSafeName. totalSize, formatSize and the
 * size-limit functions serve download checks. size() builds a lower-case map on its first miss,
 * and add() discards that map so it is rebuilt with the new names.
 */
#include "recordings/recfiles.h"

#include "ftp/remotelisting.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace Recordings {

QByteArray partName(const QByteArray &name, int part)
{
    // Part 7 gives "name.007"; part 1234 gives "name.1234", since rightJustified pads but does not
    // cut.
    return name + '.' + QByteArray::number(part).rightJustified(3, '0');
}

ListingIndex::ListingIndex(const Ftp::RemoteListing &listing)
{
    reserve(listing.size());
    for (qsizetype i = 0; i < listing.size(); ++i) {
        const DIR_ENTRY &entry = listing.at(i);
        // Entries other than files are kept under Ftp::linkName of their name, with size 0 and
        // marked as no file. A file of unknown size also gets 0.
        if (entry.EntryName == QLatin1String(".."))
            continue;
        const bool file = entry.EntryKind == Ftp::entryFile;
        add(file ? listing.boxName(i) : Ftp::linkName(entry.EntryName).toLatin1(),
            file && entry.sizeKnown() ? static_cast<qint64>(entry.EntrySize) : 0, file);
    }
}

void ListingIndex::reserve(qsizetype entries)
{
    m_entries.reserve(entries);
    m_fileNames.reserve(entries);
}

void ListingIndex::add(const QByteArray &name, qint64 size, bool file)
{
    // The first entry under a name wins; a later duplicate is ignored.
    if (m_entries.contains(name))
        return;
    m_entries.insert(name, Entry{size, file});
    if (file)
        m_fileNames.append(name);
    m_foldedMade = false;
    m_folded.clear();
}

bool ListingIndex::containsFile(const QByteArray &name) const
{
    const auto found = m_entries.constFind(name);
    return found != m_entries.constEnd() && found->file;
}

// An exact file match comes first, then a case-insensitive one among files: "MOVIE.TS" finds
// "movie.ts". Returns -1 when neither matches.
qint64 ListingIndex::size(const QByteArray &name) const
{
    auto found = m_entries.constFind(name);
    if (found == m_entries.constEnd() || !found->file) {
        if (!m_foldedMade) {
            m_folded.reserve(m_fileNames.size());
            for (const QByteArray &file : m_fileNames) {
                const QByteArray key = file.toLower();
                if (!m_folded.contains(key))
                    m_folded.insert(key, file); // the first one listed wins, as a walk would
            }
            m_foldedMade = true;
        }
        const auto folded = m_folded.constFind(name.toLower());
        if (folded == m_folded.constEnd())
            return -1;
        found = m_entries.constFind(*folded);
    }
    return found->size;
}

QList<QByteArray> ListingIndex::consecutiveParts(const QByteArray &name) const
{
    QList<QByteArray> parts;
    // Stops at the first gap: with .001, .002 and .004 present, it gives two parts.
    for (int part = 1; part <= maxParts; ++part) {
        QByteArray candidate = partName(name, part);
        if (!containsFile(candidate))
            break;
        parts.append(std::move(candidate));
    }
    return parts;
}

QList<QByteArray> ListingIndex::allParts(const QByteArray &name) const
{
    QList<QByteArray> parts;
    // Collects every part present up to maxParts: the same example gives three.
    for (int part = 1; part <= maxParts; ++part) {
        QByteArray candidate = partName(name, part);
        if (containsFile(candidate))
            parts.append(std::move(candidate));
    }
    return parts;
}

bool isSafeName(const QByteArray &name)
{
    // Rejects empty names, "." and "..", slashes, backslashes, control characters and DEL; bytes
    // above 0x7F pass.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

namespace {

QByteArray withoutTrailingSlash(QByteArray folder)
{
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

} // namespace

std::optional<QByteArray> nameInFolder(const QByteArray &path, const QByteArray &folder)
{
    // An empty folder gives the prefix "/", which is rejected, so no path matches it.
    const QByteArray prefix = withoutTrailingSlash(folder) + '/';
    if (prefix.size() < 2 || !path.startsWith(prefix))
        return std::nullopt;
    // The remainder must be a single name: "/rec/sub/a.ts" leaves "sub/a.ts", which fails for its
    // slash.
    QByteArray name = path.mid(prefix.size());
    if (!isSafeName(name))
        return std::nullopt;
    return name;
}

std::optional<QByteArray> relativeName(const QByteArray &path, const QByteArray &folder)
{
    if (const QByteArray prefix = withoutTrailingSlash(folder) + '/';
        prefix.size() >= 2 && path.startsWith(prefix))
        return nameInFolder(path, folder);
    // Outside the folder the last path segment is used; a path without a slash is used whole,
    // since lastIndexOf gives -1.
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (!isSafeName(name))
        return std::nullopt;
    return name;
}

MovieFiles movieFiles(const REC_ENTRY &entry, const QByteArray &folder, const ListingIndex &listing)
{
    MovieFiles movie;
    movie.name = relativeName(entry.Path, folder);
    if (!movie.name)
        return movie;
    // The main file is listed even when the listing lacks it; parts follow only up to the first
    // gap.
    movie.files.append(*movie.name);
    movie.files.append(listing.consecutiveParts(*movie.name));
    return movie;
}

qint64 totalSize(const QList<QByteArray> &files, const ListingIndex &listing)
{
    qint64 total = 0;
    for (const QByteArray &file : files)
        total += qMax<qint64>(0, listing.size(file));
    return total;
}

QString formatSize(qint64 bytes, const QLocale &locale)
{
    const double s = static_cast<double>(bytes);
    // Units are decimal: 1500000000 bytes gives "1.50 GByte" with the locale's separator, and
    // exactly 1e9 gives 1000.00 MByte.
    if (s > 1e9)
        return locale.toString(s * 1e-9, 'f', 2) + QStringLiteral(" GByte");
    if (s > 1e6)
        return locale.toString(s * 1e-6, 'f', 2) + QStringLiteral(" MByte");
    if (s > 1e3)
        return locale.toString(s * 1e-3, 'f', 1) + QStringLiteral(" KByte");
    return locale.toString(bytes) + QStringLiteral(" Byte");
}

qint64 sizeLimitFor(const QString &fileSystemType)
{
    // FAT keeps a file's size in 32 bits.
    if (fileSystemType == QLatin1String("vfat") || fileSystemType == QLatin1String("msdos"))
        return Q_INT64_C(4294967295);
    // Every other file system type gives 0.
    return 0;
}

QString fileSystemTypeOf(const QString &path)
{
    // The target folder may not exist yet: its nearest existing parent decides.
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walks up from the absolute path to the first existing directory. When the path stops
    // changing without finding one, the result is empty.
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder)
            return {};
        folder = up;
    }
    return QString::fromLatin1(QStorageInfo(folder).fileSystemType());
}

QString sizeLimitMessage(const QString &fileSystemType, qint64 limit, const QLocale &locale)
{
    // The limit is shown in GByte with two decimals: 4294967295 gives 4.29.
    return QStringLiteral("Filesize to big!!!!\nFilesystem: ") + fileSystemType
           + QStringLiteral("\nMax. Filesize: ")
           + locale.toString(static_cast<double>(limit) * 1e-9, 'f', 2)
           + QStringLiteral(" GByte\nPlease download single files or select other drive!");
}

} // namespace Recordings
