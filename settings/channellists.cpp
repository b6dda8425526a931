/*
 * Holds the box's channel settings in memory as raw byte lines: services.dat split into
 * transponder ('T') and service ('S') lines, favourites.txt as a list of lines, and
 * timer-events.dat in TimerList. Lookups go through hash indexes that ensureIndex builds on first
 * use; setServices and setTransponders mark them stale. Favourites edits work on line positions: a
 * bouquet is a head line followed by the run of lines that isEntry or isSLine accept. rearrange
 * renumbers the services in favourites order and rewrites entry and timer numbers to match. All
 * writes go through QSaveFile.
 */
#include "settings/channellists.h"

#include "settings/settingslines.h"

#include "app/textconv.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Settings {

namespace {

bool readFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *data = file.readAll();
    // readAll reports failure only through error(), so this is checked after the read.
    if (file.error() != QFile::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString inFolder(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

} // namespace

bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that only commit puts in place, so a short write or
    // failed commit leaves the old file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ChannelLists::load(const QString &folder, QString *error)
{
    // Cleared first, so after a failed load the lists are empty and writeServices refuses to
    // write.
    m_transponders.clear();
    m_services.clear();
    m_favourites.clear();
    m_indexValid = false;
    m_servicesLoaded = false;
    QByteArray data;
    const QString favourites = inFolder(folder, "favourites.txt");
    // Favourites are optional: a missing or unreadable file leaves the list empty and does not
    // fail the load.
    if (QFile::exists(favourites) && readFile(favourites, &data, nullptr))
        m_favourites = splitLines(data);
    if (!readFile(inFolder(folder, "services.dat"), &data, error))
        return false;
    // Lines starting with anything but T or S are dropped, so writeServices does not write them
    // back.
    for (const QByteArray &line : splitLines(data)) {
        if (line.startsWith('T'))
            m_transponders.append(line);
        else if (line.startsWith('S'))
            m_services.append(line);
    }
    m_servicesLoaded = true;
    return true;
}

bool ChannelLists::writeServices(const QString &folder, QString *error) const
{
    if (!m_servicesLoaded) {
        if (error)
            *error = QStringLiteral("services.dat was not read");
        return false;
    }
    // Transponder lines are written before service lines.
    return writeFileAtomic(inFolder(folder, "services.dat"), joinLines(m_transponders + m_services),
                           error);
}

bool ChannelLists::writeFavourites(const QString &folder, QString *error) const
{
    return writeFileAtomic(inFolder(folder, "favourites.txt"), joinLines(m_favourites), error);
}

void ChannelLists::setServices(const QList<QByteArray> &lines)
{
    m_services = lines;
    m_indexValid = false;
}

void ChannelLists::setTransponders(const QList<QByteArray> &lines)
{
    m_transponders = lines;
    m_indexValid = false;
}

void ChannelLists::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_byKey.clear();
    m_byNumber.clear();
    m_transponderByKey.clear();
    m_byKey.reserve(m_services.size());
    m_byNumber.reserve(m_services.size());
    // For duplicate keys or numbers the first service is indexed; numbers of 0 or less are not
    // indexed.
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        const QByteArray key = serviceKey(m_services.at(i));
        if (!m_byKey.contains(key))
            m_byKey.insert(key, i);
        const int number = serviceNumber(m_services.at(i));
        if (number > 0 && !m_byNumber.contains(number))
            m_byNumber.insert(number, i);
    }
    for (qsizetype i = 0; i < m_transponders.size(); ++i) {
        const QByteArray key = transponderKey(m_transponders.at(i));
        if (!m_transponderByKey.contains(key))
            m_transponderByKey.insert(key, i);
    }
    m_indexValid = true;
}

qsizetype ChannelLists::findByKey(const QByteArray &key) const
{
    ensureIndex();
    // The query is upper-cased before lookup.
    const qsizetype index = m_byKey.value(key.toUpper(), -1);
    // A service numbered 0 counts as not found.
    return index >= 0 && serviceNumber(m_services.at(index)) > 0 ? index : -1;
}

qsizetype ChannelLists::findByNumber(int number) const
{
    if (number <= 0)
        return -1;
    ensureIndex();
    return m_byNumber.value(number, -1);
}

qsizetype ChannelLists::findTransponder(const QByteArray &key) const
{
    ensureIndex();
    // Only a 4-byte key can match.
    return key.size() == 4 ? m_transponderByKey.value(key, -1) : -1;
}

int ChannelLists::positionOf(const QByteArray &sLine) const
{
    const qsizetype t = findTransponder(serviceTransponder(sLine));
    // An unknown transponder gives 0, here and in the two lookups below.
    return t < 0 ? 0 : transponderInfo(m_transponders.at(t)).position;
}

int ChannelLists::entryValueOf(const QByteArray &sLine) const
{
    const qsizetype t = findTransponder(serviceTransponder(sLine));
    return t < 0 ? 0 : transponderInfo(m_transponders.at(t)).entryValue;
}

char ChannelLists::polarisationOf(const QByteArray &sLine) const
{
    const qsizetype t = findTransponder(serviceTransponder(sLine));
    return t < 0 ? 0 : transponderInfo(m_transponders.at(t)).polarisation;
}

bool ChannelLists::renameService(int number, const QByteArray &localName)
{
    const qsizetype index = findByNumber(number);
    if (index < 0)
        return false;
    const QByteArray line = renamedServiceLine(m_services.at(index), localName);
    // An empty result means renamedServiceLine refused the rename, and the list stays unchanged.
    if (line.isEmpty())
        return false;
    m_services[index] = line; // key and number are unchanged: the index stays valid
    return true;
}

QByteArray ChannelLists::makeEntry(qsizetype serviceIndex) const
{
    const QByteArray &line = m_services.at(serviceIndex);
    return Settings::makeEntry(line, entryValueOf(line));
}

QList<qsizetype> ChannelLists::bouquetHeads() const
{
    QList<qsizetype> heads;
    for (qsizetype i = 0; i < m_favourites.size(); ++i) {
        if (isBouquetHead(m_favourites.at(i)))
            heads.append(i);
    }
    return heads;
}

QList<qsizetype> ChannelLists::bouquetEntries(qsizetype head) const
{
    QList<qsizetype> entries;
    if (head < 0 || head >= m_favourites.size())
        return entries;
    // Only entries are counted; S lines are skipped over and any other line ends the bouquet. With
    // head 3, entries at 4 and 6, an S line at 5 and a head at 7, this gives {4,6}.
    for (qsizetype i = head + 1; i < m_favourites.size(); ++i) {
        const QByteArray &line = m_favourites.at(i);
        if (isEntry(line))
            entries.append(i);
        else if (!isSLine(line))
            break;
    }
    return entries;
}

qsizetype ChannelLists::bouquetEnd(qsizetype head) const
{
    // For that example this returns 7: the index just past the bouquet.
    qsizetype i = head + 1;
    while (i < m_favourites.size() && (isEntry(m_favourites.at(i)) || isSLine(m_favourites.at(i))))
        ++i;
    return i;
}

qsizetype ChannelLists::insertEntry(qsizetype head, qsizetype position, const QByteArray &line)
{
    if (head < 0 || head >= m_favourites.size() || !isBouquetHead(m_favourites.at(head)))
        return -1;
    const QList<qsizetype> entries = bouquetEntries(head);
    if (position < 0 || position > entries.size())
        return -1;
    // A position equal to the entry count appends at the bouquet's end; in the example, position 2
    // inserts at 7 and position 1 at 6.
    const qsizetype at = position < entries.size() ? entries.at(position) : bouquetEnd(head);
    m_favourites.insert(at, line);
    return at;
}

QByteArray ChannelLists::takeEntry(qsizetype head, qsizetype position)
{
    const QList<qsizetype> entries = bouquetEntries(head);
    if (position < 0 || position >= entries.size())
        return {};
    // bouquetEntries range-checks head, so a bad head gives no entries and an empty result.
    return m_favourites.takeAt(entries.at(position));
}

QList<QByteArray> ChannelLists::takeBouquet(qsizetype head)
{
    if (head < 0 || head >= m_favourites.size() || !isBouquetHead(m_favourites.at(head)))
        return {};
    const qsizetype end = bouquetEnd(head);
    // The head and its whole run move as one block.
    QList<QByteArray> lines = m_favourites.mid(head, end - head);
    m_favourites.remove(head, end - head);
    return lines;
}

qsizetype ChannelLists::insertBouquet(qsizetype target, const QList<QByteArray> &lines)
{
    const QList<qsizetype> heads = bouquetHeads();
    // target counts bouquets, not lines: the block goes before head number target, and any
    // out-of-range target appends it at the end.
    const qsizetype at
        = target >= 0 && target < heads.size() ? heads.at(target) : m_favourites.size();
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_favourites.insert(at + i, lines.at(i));
    return at;
}

bool ChannelLists::renameBouquet(qsizetype head, const QByteArray &boxName)
{
    if (head < 0 || head >= m_favourites.size() || !isBouquetHead(m_favourites.at(head)))
        return false;
    m_favourites[head] = "i " + boxName;
    return true;
}

qsizetype ChannelLists::addBouquet(const QByteArray &boxName)
{
    m_favourites.append("i " + boxName);
    m_favourites.append("s 0");
    // Returns the new head's index, e.g. 10 when the list held 10 lines.
    return m_favourites.size() - 2;
}

void ChannelLists::rearrange(TimerList *timers,
                             const std::function<void(qsizetype, qsizetype)> &step)
{
    // Progress counts 1 to total: first over the favourites, then over the new service order.
    const qsizetype total = m_favourites.size() + m_services.size();
    // Which service each entry names, looked up before anything moves.
    QList<qsizetype> entryService(m_favourites.size(), -1);
    QList<qsizetype> order;
    order.reserve(m_services.size());
    QList<bool> taken(m_services.size(), false);
    for (qsizetype k = 0; k < m_favourites.size(); ++k) {
        if (step)
            step(k + 1, total);
        if (!isEntry(m_favourites.at(k)))
            continue;
        // Services are ordered first as entries name them, each once, then the rest in old order;
        // S0, S1, S2 named by entries S2, S0 give {2,0,1}.
        const qsizetype index = findByKey(entryKey(m_favourites.at(k)));
        entryService[k] = index;
        if (index >= 0 && !taken.at(index)) {
            taken[index] = true;
            order.append(index);
        }
    }
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        if (!taken.at(i))
            order.append(i);
    }

    QList<qsizetype> newIndex(m_services.size(), -1);
    QHash<int, int> numbers; // old service number -> new one
    QList<QByteArray> services;
    services.reserve(m_services.size());
    for (qsizetype j = 0; j < order.size(); ++j) {
        if (step)
            step(m_favourites.size() + j + 1, total);
        QByteArray line = m_services.at(order.at(j));
        const int old = serviceNumber(line);
        // New numbers follow that order from 1: with S2 #9, S0 #5 and S1 #7 the map is {9:1, 5:2,
        // 7:3}.
        const int now = static_cast<int>(j + 1);
        // If an old number is shared, the first service to hold it decides the mapping.
        if (old > 0 && !numbers.contains(old))
            numbers.insert(old, now);
        setServiceNumber(line, now);
        newIndex[order.at(j)] = j;
        services.append(line);
    }
    for (qsizetype k = 0; k < m_favourites.size(); ++k) {
        // Entries whose key matched no service keep their number.
        if (entryService.at(k) >= 0)
            setEntryNumber(m_favourites[k], static_cast<int>(newIndex.at(entryService.at(k)) + 1));
    }
    // Goes through setServices so the indexes are rebuilt for the new numbers.
    setServices(services);
    if (timers)
        timers->renumber(numbers);
}

bool TimerList::load(const QString &folder, QString *error)
{
    m_lines.clear();
    const QString path = inFolder(folder, "timer-events.dat");
    // A missing file is no error and gives an empty timer list.
    if (!QFile::exists(path))
        return true;
    QByteArray data;
    if (!readFile(path, &data, error))
        return false;
    m_lines = splitLines(data);
    return true;
}

bool TimerList::write(const QString &folder, QString *error) const
{
    return writeFileAtomic(inFolder(folder, "timer-events.dat"), joinLines(m_lines), error);
}

QByteArray TimerList::localText() const
{
    QByteArray text;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Joined with '\n' and no trailing newline.
        if (i)
            text += '\n';
        text += SettingsTextToLocal(m_lines.at(i));
    }
    return text;
}

void TimerList::setLocalText(const QByteArray &text)
{
    // A shown line that one of the box's lines gives keeps those bytes; the first such line wins.
    QHash<QByteArray, QByteArray> original;
    for (const QByteArray &line : std::as_const(m_lines)) {
        const QByteArray shownLine = SettingsTextToLocal(line);
        if (!original.contains(shownLine))
            original.insert(shownLine, line);
    }
    QList<QByteArray> lines;
    const QList<QByteArray> shown = splitLines(text);
    lines.reserve(shown.size());
    for (const QByteArray &line : shown) {
        const auto it = original.constFind(line);
        // An unedited line keeps its box bytes, whatever converting it to local text and back
        // would give.
        lines.append(it != original.constEnd() ? it.value() : LocalTextToBox(line));
    }
    m_lines = lines;
}

int TimerList::renumber(const QHash<int, int> &numbers)
{
    int changed = 0;
    for (QByteArray &line : m_lines) {
        const int old = timerServiceNumber(line);
        const auto it = numbers.constFind(old);
        // Lines with no service number, with a number the map lacks or that maps to itself are
        // left alone; the result counts the changed lines.
        if (old < 0 || it == numbers.constEnd() || it.value() == old)
            continue;
        setTimerServiceNumber(line, it.value());
        ++changed;
    }
    return changed;
}

} // namespace Settings
