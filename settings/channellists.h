#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace Settings {

class TimerList;

// services.dat and favourites.txt of one settings folder as the box's lines: "T" lines, "S"
// lines and every line of favourites.txt. Look-ups by service key, service number and
// transponder key go through hashes built on demand. Bouquets are named by the index of
// their head line, so two bouquets of one name stay apart.
class ChannelLists
{
public:
    // Reads both files; favourites.txt may be missing. False (and error) when services.dat
    // cannot be read: then nothing may write services.dat until a load succeeds.
    bool load(const QString &folder, QString *error = nullptr);
    bool servicesLoaded() const { return m_servicesLoaded; }

    // Atomic writes (the old file stays until the new one is complete), LF line ends.
    bool writeServices(const QString &folder, QString *error = nullptr) const;
    bool writeFavourites(const QString &folder, QString *error = nullptr) const;

    const QList<QByteArray> &transponders() const { return m_transponders; }
    const QList<QByteArray> &services() const { return m_services; }
    const QList<QByteArray> &favourites() const { return m_favourites; }
    void setServices(const QList<QByteArray> &lines);
    void setTransponders(const QList<QByteArray> &lines);
    void setFavourites(const QList<QByteArray> &lines) { m_favourites = lines; }

    // Index in services() of the first line with this key / number; -1 when none. A key is
    // the 16 upper-case hex digits of the line; number 0 is never found.
    qsizetype findByKey(const QByteArray &key) const;
    qsizetype findByNumber(int number) const;
    qsizetype findTransponder(const QByteArray &key) const; // index in transponders()
    // Transponder values of a service line (zero when its transponder is unknown).
    int positionOf(const QByteArray &sLine) const;
    int entryValueOf(const QByteArray &sLine) const;
    char polarisationOf(const QByteArray &sLine) const;

    bool renameService(int number, const QByteArray &localName);
    QByteArray makeEntry(qsizetype serviceIndex) const;

    // Bouquets: head line indexes in file order; entries are "F" line indexes.
    QList<qsizetype> bouquetHeads() const;
    QList<qsizetype> bouquetEntries(qsizetype head) const;
    qsizetype bouquetEnd(qsizetype head) const; // the first line after its "s"/"F" lines
    // Inserts before the p-th entry, or after the last "s"/"F" line when p is the count.
    // Returns the new line's index, -1 when p is out of range.
    qsizetype insertEntry(qsizetype head, qsizetype position, const QByteArray &line);
    QByteArray takeEntry(qsizetype head, qsizetype position); // empty when there is none
    QList<QByteArray> takeBouquet(qsizetype head);
    // Puts a bouquet's lines before the target-th head (at the end when there are fewer);
    // returns the index of its head.
    qsizetype insertBouquet(qsizetype target, const QList<QByteArray> &lines);
    bool renameBouquet(qsizetype head, const QByteArray &boxName);
    qsizetype addBouquet(const QByteArray &boxName);

    // Moves the services of all bouquets, in order of first appearance, to the front and
    // numbers every service by its line (1, 2, ...); entries and timers follow through one
    // old-to-new number map. `step` is called with (done, total) for a progress display.
    void rearrange(TimerList *timers, const std::function<void(qsizetype, qsizetype)> &step = {});

private:
    void ensureIndex() const;

    QList<QByteArray> m_transponders;
    QList<QByteArray> m_services;
    QList<QByteArray> m_favourites;
    bool m_servicesLoaded = false;

    mutable bool m_indexValid = false;
    mutable QHash<QByteArray, qsizetype> m_byKey;
    mutable QHash<int, qsizetype> m_byNumber;
    mutable QHash<QByteArray, qsizetype> m_transponderByKey;
};

// timer-events.dat: lines kept as the box's bytes; the editor shows them converted, and a line
// the user did not change is written back with its own bytes.
class TimerList
{
public:
    bool load(const QString &folder, QString *error = nullptr); // missing file: empty, true
    bool write(const QString &folder, QString *error = nullptr) const;

    const QList<QByteArray> &lines() const { return m_lines; }
    void setLines(const QList<QByteArray> &lines) { m_lines = lines; }
    // The memo's text (local, one line per timer) and back: unchanged lines keep their bytes.
    QByteArray localText() const;
    void setLocalText(const QByteArray &text);
    // One pass over the timers with the old-to-new map; returns the count changed.
    int renumber(const QHash<int, int> &numbers);

private:
    QList<QByteArray> m_lines;
};

// Writes `data` to folder/name atomically.
bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error);

} // namespace Settings
