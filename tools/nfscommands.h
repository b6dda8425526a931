#pragma once

#include <QString>

#include <optional>

namespace Tools {

// The box's shell lines of the NFS page. A word leaves the safe set only quoted, so that a
// path or an address from kvxnfs.ini can never add a command of its own to the line.

// The word as is when every character is in [A-Za-z0-9_./:,=+@%-], else in single quotes.
QString shellWord(const QString &word);
// Four decimal numbers 0-255 separated by dots, nothing else.
bool isIPv4Address(const QString &text);
// A mount command without its operands: words of the safe set only, the first one "mount".
bool isPlainMountScript(const QString &script);
// script + " " + address:source + " " + mount folder, back slashes turned into slashes; none
// when the address is no IPv4 address or the script is not plain.
std::optional<QString> mountCommand(const QString &script, const QString &address,
                                    const QString &source, const QString &mountPath);
QString unmountCommand(const QString &mountPath);
// The folder as /proc/mounts writes it: blanks, tabs, newlines and back slashes as octal
// escapes; a trailing slash dropped.
QString procMountsPath(const QString &path);
// True when /proc/mounts (as `cat` printed it) has an NFS mount on the folder.
bool hasNfsMountAt(const QString &procMounts, const QString &mountPath);

} // namespace Tools
