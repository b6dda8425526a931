#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Tools {

// One line of /proc/mtd: "mtd1: 00040000 00020000 \"Korvex squashfs\"" (size and erase size
// in hex bytes).
struct MtdPartition
{
    int index = -1;
    qint64 size = 0;
    QString name;
};

// The partitions of /proc/mtd as `cat` printed them (the echoed command line and the prompt
// around them are no partition lines), in their order.
QList<MtdPartition> parseProcMtd(const QString &text);

// The shell reports a command's exit status through this echo appended to the line; the
// typed line's echo shows "$?" and never matches.
QString withExitStatus(const QString &line);
// The status of the last such echo in the output, or none when it never came.
std::optional<int> exitStatus(const QString &output);

// What the command printed: the lines after the echo of a line sent through withExitStatus()
// and before its status.
QStringList commandOutput(const QString &output);

// The size `ls -l` (or `ls -ln`) printed for a file, or none.
std::optional<qint64> listedSize(const QString &output, const QString &fileName);

// The members of an archive as `tar t` listed them: none may be absolute, hold "..", or lie
// outside `prefix` (e.g. "mnt/usb/"). The first offending member, or none when all are fine.
std::optional<QString> badArchiveMember(const QStringList &members, const QString &prefix);

} // namespace Tools
