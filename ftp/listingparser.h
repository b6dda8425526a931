#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Ftp {

// One line of the box's LIST reply (the long format of ls), read by fixed character positions:
// mode in 0-9, size digits from 32 on, a 12-character date column, then the name.

enum EntryKindValue : qint32 { entryFolder = 0, entryLink = 2, entryFile = 4 };

struct DIR_ENTRY
{
    QString EntryName; // as listed, box bytes one per character (Latin-1); a link: "name -> target"
    qint32 EntryKind = entryFile; // 0 folder, 2 symbolic link, 4 file
    double EntrySize = 0;         // exact up to 2^53 bytes
    qint32 EntryPerm = 0;         // three octal digits written as a decimal number, 755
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
// local folder): not empty, not "." or "..", no "/" or "\", no NUL.
bool isSafePathComponent(const QString &name);

} // namespace Ftp

using Ftp::DIR_ENTRY;
