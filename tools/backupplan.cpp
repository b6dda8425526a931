/*
 * Reads output that a shell on the box printed: /proc/mtd lines, exit-status markers, the lines
 * between a command's echo and its status, sizes from ls -l, and tar listings checked against a
 * folder prefix.
 */
#include "tools/backupplan.h"

#include <QRegularExpression>
#include <QStringList>

namespace Tools {

QList<MtdPartition> parseProcMtd(const QString &text)
{
    // With MultilineOption, ^ and $ hold at every line, so the echoed command and prompt fail to
    // match. A 16-digit size beyond qint64 makes ok false, and its line is skipped.
    static const QRegularExpression line(
        QStringLiteral("^mtd(\\d{1,2}): ([0-9a-fA-F]{1,16}) [0-9a-fA-F]{1,16} \"([^\"]*)\"\\s*$"),
        QRegularExpression::MultilineOption);
    QList<MtdPartition> partitions;
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    for (QRegularExpressionMatchIterator it = line.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const qint64 size = match.captured(2).toLongLong(&ok, 16);
        if (!ok)
            continue;
        partitions.append({match.captured(1).toInt(), size, match.captured(3)});
    }
    return partitions;
}

QString withExitStatus(const QString &line)
{
    return line + QStringLiteral("; echo \"KVX-RC=$?\"");
}

std::optional<int> exitStatus(const QString &output)
{
    // The trailing \s lets only a complete number count: "KVX-RC=12" cut off after the "1" is not
    // yet read as 1.
    static const QRegularExpression status(QStringLiteral("KVX-RC=(\\d{1,3})\\s"));
    std::optional<int> last;
    for (QRegularExpressionMatchIterator it = status.globalMatch(output); it.hasNext();)
        last = it.next().captured(1).toInt();
    return last;
}

QStringList commandOutput(const QString &output)
{
    QString plain = output;
    plain.remove(QLatin1Char('\r'));
    QStringList lines;
    bool inside = false;
    for (const QString &line : plain.split(QLatin1Char('\n'))) {
        if (!inside) {
            // Collecting starts after the line holding the typed echo, whatever was printed before
            // it.
            inside = line.contains(QLatin1String("echo \"KVX-RC=$?\""));
            continue;
        }
        if (line.startsWith(QLatin1String("KVX-RC=")))
            break;
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

std::optional<qint64> listedSize(const QString &output, const QString &fileName)
{
    QString plain = output;
    plain.remove(QLatin1Char('\r'));
    for (const QString &line : plain.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // -rw-r--r-- 1 root root 262144 Nov  4 2005 /tmp/0.img
        if (fields.size() < 9 || !fields.first().startsWith(QLatin1Char('-'))
            || fields.last() != fileName)
            continue;
        bool ok = false;
        const qint64 size = fields.at(4).toLongLong(&ok);
        if (ok)
            return size;
    }
    return std::nullopt;
}

std::optional<QString> badArchiveMember(const QStringList &members, const QString &prefix)
{
    for (const QString &member : members) {
        const QStringList parts = member.split(QLatin1Char('/'));
        // The appended "/" lets the prefix folder itself pass: "mnt/usb" matches prefix
        // "mnt/usb/".
        if (member.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral(".."))
            || !(member + QLatin1Char('/')).startsWith(prefix))
            return member;
    }
    return std::nullopt;
}

} // namespace Tools
