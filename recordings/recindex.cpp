#include "recordings/recindex.h"

#include "app/textconv.h"
#include <algorithm>

namespace Recordings {

namespace {

bool isControlOrBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

// A field may not carry a line end into the file: it would start a record of its own.
QByteArray oneLine(QByteArray field)
{
    field.replace('\r', ' ');
    field.replace('\n', ' ');
    return field;
}

// The text before the `count`-th colon of `text` from `from` on; `from` moves behind that
// colon. Nothing when too few colons remain.
bool takeFields(const QByteArray &text, qsizetype &from, int count, QByteArray *out)
{
    qsizetype at = from - 1;
    for (int i = 0; i < count; ++i) {
        at = text.indexOf(':', at + 1);
        if (at < 0)
            return false;
    }
    *out = text.mid(from, at - from);
    from = at + 1;
    return true;
}

} // namespace

QList<QByteArray> splitLines(const QByteArray &data)
{
    return SplitBoxLines(data);
}

QByteArray trimControls(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlOrBlank(text.at(begin)))
        ++begin;
    while (end > begin && isControlOrBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QByteArray descriptionFromPath(const QByteArray &path)
{
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf(':'));
    QByteArray name = path.mid(cut + 1);
    const qsizetype ts = name.indexOf(".ts");
    if (ts > 0)
        name.truncate(ts);
    return name;
}

RecIndex parseIndex(const QByteArray &data)
{
    RecIndex index;
    const QList<QByteArray> lines = splitLines(data);
    const qsizetype count = lines.size();
    if (count > 0 && lines.first().startsWith("#NAME")) {
        index.hasName = true;
        index.name = lines.first().mid(6);
    }
    index.entries.reserve(count / 4 + 1);
    // A record may stand on the very first line (an index without a name line), and the last
    // one may lack its description and type lines: it needs its path line only.
    for (qsizetype i = 0; i < count; ++i) {
        if (!lines.at(i).startsWith("#SERVICE:"))
            continue;
        REC_ENTRY entry;
        const QByteArray reference = lines.at(i).mid(10);
        qsizetype from = 0;
        // Each group counts its colons afresh; a group short of colons gets its default, and
        // so do the groups after it.
        if (!takeFields(reference, from, 3, &entry.RefHead)) {
            entry.RefHead = defaultRefHead;
            entry.RefIds = defaultRefIds;
            entry.RefTail = defaultRefTail;
        } else if (!takeFields(reference, from, 3, &entry.RefIds)) {
            entry.RefIds = defaultRefIds;
            entry.RefTail = defaultRefTail;
        } else if (!takeFields(reference, from, 4, &entry.RefTail)) {
            entry.RefTail = defaultRefTail;
        }
        qsizetype j = i + 1;
        if (j < count && lines.at(j).startsWith("#DESCRIPTION:"))
            entry.Description = trimControls(lines.at(j++).mid(14));
        if (j < count && lines.at(j).startsWith("#TYPE"))
            entry.RecType = trimControls(lines.at(j++).mid(6));
        if (j >= count)
            break; // no path line: nothing to read
        entry.Path = trimControls(lines.at(j));
        if (entry.Path.isEmpty() || entry.Path.startsWith('#')) {
            i = j - 1; // a record without its path: that line is looked at again
            continue;
        }
        if (entry.Description.isEmpty())
            entry.Description = descriptionFromPath(entry.Path);
        index.entries.append(entry);
        i = j;
    }
    return index;
}

QByteArray recordLines(const REC_ENTRY &entry)
{
    const QByteArray path = oneLine(entry.Path);
    QByteArray out;
    out += "#SERVICE: " + oneLine(entry.RefHead) + ':' + oneLine(entry.RefIds) + ':'
           + oneLine(entry.RefTail) + ':' + path + "\r\n";
    out += "#DESCRIPTION: " + oneLine(entry.Description) + "\r\n";
    out += "#TYPE " + oneLine(entry.RecType) + "\r\n";
    out += path + "\r\n";
    return out;
}

QByteArray writeIndex(const QByteArray &listName, const QList<REC_ENTRY> &entries)
{
    QByteArray out = "#NAME " + oneLine(listName) + "\r\n";
    out.reserve(out.size() + entries.size() * 160);
    for (const REC_ENTRY &entry : entries)
        out += recordLines(entry);
    return out;
}

REC_ENTRY newRecord(const QByteArray &path, const QByteArray &description)
{
    REC_ENTRY entry;
    entry.Path = path;
    entry.Description = description;
    entry.RecType = rebuildRecType;
    entry.RefHead = defaultRefHead;
    entry.RefIds = defaultRefIds;
    entry.RefTail = defaultRefTail;
    return entry;
}

} // namespace Recordings
