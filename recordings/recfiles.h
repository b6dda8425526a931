#pragma once

#include "recordings/recindex.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace Ftp {
class RemoteListing;
}

namespace Recordings {

// Part files of a movie: the main file "name.ts", then "name.ts.001", "name.ts.002", ...
constexpr int maxParts = 999;
QByteArray partName(const QByteArray &name, int part);

// The names of one listing of the recordings folder, built once per listing so that each
// look-up is a hash probe instead of a walk through the listing.
class ListingIndex
{
public:
    ListingIndex() = default;
    explicit ListingIndex(const Ftp::RemoteListing &listing);

    // `file` is false for folders and links.
    void add(const QByteArray &name, qint64 size, bool file = true);
    void reserve(qsizetype entries);
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Any entry of exactly this name (a rename may not land on it).
    bool contains(const QByteArray &name) const { return m_entries.contains(name); }
    bool containsFile(const QByteArray &name) const;
    // Size of the file of exactly this name, else of one whose name differs in ASCII case
    // only; -1 when there is none.
    qint64 size(const QByteArray &name) const;
    // The files of the listing in listing order.
    const QList<QByteArray> &fileNames() const { return m_fileNames; }
    // The consecutive part files name.001, name.002, ... up to the first one missing.
    QList<QByteArray> consecutiveParts(const QByteArray &name) const;
    // Every part file name.NNN the listing holds, gaps or not.
    QList<QByteArray> allParts(const QByteArray &name) const;

private:
    struct Entry
    {
        qint64 size = 0;
        bool file = true;
    };
    QHash<QByteArray, Entry> m_entries;
    // Lower-case name -> first file listed of that name; made at the first look-up that needs
    // it (exact names are the rule).
    mutable QHash<QByteArray, QByteArray> m_folded;
    mutable bool m_foldedMade = false;
    QList<QByteArray> m_fileNames;
};

// A name that stays one component inside a folder: not empty, not "." or "..", no "/" or
// "\", no control character.
bool isSafeName(const QByteArray &name);

// The name of a movie file relative to the recordings folder: the path behind the folder and
// its "/" when it starts with them, else the last path component. None when that name would
// leave the folder (or the local target folder).
std::optional<QByteArray> relativeName(const QByteArray &path, const QByteArray &folder);
// Only for a path inside the folder: what renames and deletes act on.
std::optional<QByteArray> nameInFolder(const QByteArray &path, const QByteArray &folder);

// The box files of one movie as the tree shows them: the main file, then its parts.
struct MovieFiles
{
    std::optional<QByteArray> name; // relative name of the main file; none when unusable
    QList<QByteArray> files;        // relative names: the main file and its consecutive parts
};
MovieFiles movieFiles(const REC_ENTRY &entry, const QByteArray &folder,
                      const ListingIndex &listing);
// Sum of the sizes the listing gives; names it does not hold add nothing.
qint64 totalSize(const QList<QByteArray> &files, const ListingIndex &listing);

// "1.234,57 MByte": decimal units, strict comparisons, the locale's separators.
QString formatSize(qint64 bytes, const QLocale &locale = QLocale());

// The largest file a local file system takes (0 = no limit): FAT file systems end at 4 GiB - 1.
qint64 sizeLimitFor(const QString &fileSystemType);
// Type of the file system that holds `path`, looked up at its nearest existing folder.
QString fileSystemTypeOf(const QString &path);
QString sizeLimitMessage(const QString &fileSystemType, qint64 limit,
                         const QLocale &locale = QLocale());

} // namespace Recordings
