/*
 * Builds the shell lines the NFS page sends to the box, and reads back what /proc/mounts reports.
 * mountCommand checks the address and the script, then joins them with the source and the mount
 * folder, each passed through shellWord. unmountCommand does the same for the folder alone.
 * procMountsPath turns a folder into the escaped form /proc/mounts prints, and hasNfsMountAt
 * compares that form with the second field of each line.
 */
#include "tools/nfscommands.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace Tools {

namespace {

bool isSafeCharacter(QChar c)
{
    // Anything above 127 is refused before isLetterOrNumber runs, because that call would
    // otherwise accept non-ASCII letters and digits.
    if (c.unicode() > 127)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("_./:,=+@%-").contains(c);
}

bool isSafeWord(const QString &word)
{
    // An empty word is unsafe, so shellWord quotes it as '' and it still counts as one word on the
    // line.
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), isSafeCharacter);
}

QString slashes(QString path)
{
    return path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QString shellWord(const QString &word)
{
    if (isSafeWord(word))
        return word;
    QString quoted = word;
    // Inside single quotes only the quote itself is special. Each ' closes the quote, adds an
    // escaped quote and reopens it, so a'b becomes 'a'\''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isIPv4Address(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

bool isPlainMountScript(const QString &script)
{
    // The split is on blanks only, so a tab or newline stays inside a word and then fails
    // isSafeWord.
    const QStringList words = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !words.isEmpty() && words.first() == QLatin1String("mount")
           && std::all_of(words.begin(), words.end(), isSafeWord);
}

std::optional<QString> mountCommand(const QString &script, const QString &address,
                                    const QString &source, const QString &mountPath)
{
    const QString plainScript = script.trimmed();
    const QString host = address.trimmed();
    if (!isIPv4Address(host) || !isPlainMountScript(plainScript))
        return std::nullopt;
    return plainScript + QLatin1Char(' ') + shellWord(host + QLatin1Char(':') + slashes(source))
           + QLatin1Char(' ') + shellWord(slashes(mountPath));
}

QString unmountCommand(const QString &mountPath)
{
    return QStringLiteral("umount ") + shellWord(slashes(mountPath));
}

QString procMountsPath(const QString &path)
{
    QString folder = slashes(path);
    // A lone "/" is kept as it is, and "/mnt/nfs//" becomes "/mnt/nfs".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString escaped;
    for (const QChar c : folder) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

bool hasNfsMountAt(const QString &procMounts, const QString &mountPath)
{
    const QString folder = procMountsPath(mountPath);
    // CR and LF both end a line, so CRLF output still splits cleanly. The empty pieces have no
    // fields and fail the size check below.
    const QStringList lines = procMounts.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // device folder type options dump pass
        if (fields.size() >= 4 && fields.at(1) == folder
            && fields.at(2).startsWith(QLatin1String("nfs")))
            return true;
    }
    return false;
}

} // namespace Tools
