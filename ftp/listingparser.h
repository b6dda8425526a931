#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Ftp {

// One line of the box's LIST reply (the long format of ls), read by fixed character positions:
// mode in 0-9, size digits from 32 on, a 12-character date column, then the name.

enum EntryKindValue : qint32 { entryFolder = 0, entryLink = 2, entryFile = 4 };

// EntrySize of a line whose size column holds no size a file can have: a sign, or more than
// maxEntrySize. Every known size is a whole number from 0 to maxEntrySize, so converting it to
// qint64 is exact; test with sizeKnown() before taking it as a byte count.
constexpr double unknownEntrySize = -1;
constexpr double maxEntrySize = 9007199254740992.0; // 2^53: beyond it a double skips integers

struct DIR_ENTRY
{
    QString EntryName; // as listed, box bytes one per character (Latin-1); a link: "name -> target"
    qint32 EntryKind = entryFile; // 0 folder, 2 symbolic link, 4 file
    double EntrySize = 0;         // bytes, or unknownEntrySize
    qint32 EntryPerm = 0;         // three octal digits written as a decimal number, 755

    bool sizeKnown() const { return EntrySize >= 0; }
};

// The entry of one listing line, or none: lines under 52 characters, an empty name, ".", and
// names beginning with "." unless they begin with ".." or `listAll` is set. Only the first 511
// characters count; a trailing CR is ignored.
std::optional<DIR_ENTRY> parseListingLine(const QByteArray &line, bool listAll);
std::optional<DIR_ENTRY> parseListingLine(const QString &line, bool listAll);

// Permission value of a mode text such as "rwxr-xr-x" after the kind letter: 755.
qint32 permissionValue(const QByteArray &mode);

// The link name of a caption "name -> target" (cut before the first " -> "); other names as they
// are.
QString linkName(const QString &caption);

// A name from the box may become one component of a local path (or a name sent to the box from a
// local folder): not empty, not "." or "..", no "/" or "\", no control character (below 0x20,
// and 0x7F: NUL, line ends, ESC of a terminal sequence, BEL).
bool isSafePathComponent(const QString &name);

} // namespace Ftp

using Ftp::DIR_ENTRY;
