/*
 * Helpers for plug-in files on the box: the base of a name, the display name from a .cfg, the
 * base's files in a listing, the start request, and an in-memory device capped in size.
 */
#include "tools/addons.h"

#include <QUrl>

namespace Tools {

QByteArray addonBase(const QByteArray &name)
{
    const qsizetype dot = name.indexOf('.');
    return dot < 0 ? name : name.left(dot);
}

std::optional<QByteArray> addonNameFromCfg(const QByteArray &cfg)
{
    qsizetype start = 0;
    while (start < cfg.size()) {
        qsizetype end = start;
        // A line ends at \n or \r, so "\r\n" leaves an empty line between that never starts with
        // "name=".
        while (end < cfg.size() && cfg.at(end) != '\n' && cfg.at(end) != '\r')
            ++end;
        const QByteArray line = cfg.mid(start, qMin<qsizetype>(end - start, maxLineLength));
        if (line.left(5).toLower() == "name=")
            return line.mid(5);
        start = end + 1;
    }
    return std::nullopt;
}

QList<QByteArray> addonFiles(const QList<QByteArray> &names, const QByteArray &base)
{
    QList<QByteArray> files;
    if (base.isEmpty())
        return files;
    const QByteArray prefix = base + '.';
    for (const QByteArray &name : names) {
        // The size check leaves out a bare "base." with nothing after the dot.
        if (name.size() > prefix.size() && name.startsWith(prefix))
            files.append(name);
    }
    return files;
}

QByteArray startPluginPath(const QByteArray &base)
{
    return QByteArrayLiteral("/cgi-bin/startPlugin?name=") + (base + ".cfg").toPercentEncoding();
}

qint64 BoundedBuffer::writeData(const char *data, qint64 size)
{
    // The whole write is refused, nothing partial is appended: with limit 10 and 8 held, a 3-byte
    // write fails.
    if (m_data.size() + size > m_limit) {
        m_overflow = true;
        return -1;
    }
    m_data.append(data, size);
    return size;
}

} // namespace Tools
