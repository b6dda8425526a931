/*
 * Keeps an INI file as a list of raw byte lines and edits that list in place, so lines left
 * untouched go back out unchanged. Every public read and write first calls reloadIfChanged, which
 * parses again only when the file's existence, modification time or size differs from the last
 * load or save. A write patches m_lines, and save then writes the whole list through QSaveFile. A
 * section header may appear more than once: reads search every copy, and new keys go into the
 * first copy.
 */
#include "app/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace App {

namespace {

// trimmed also drops a trailing '\r', so CRLF lines parse like LF lines, and indented headers and
// keys are found.
QByteArray stripLine(const QByteArray &line)
{
    return line.trimmed();
}

// Values written by us are UTF-8; older files may hold Latin-1 bytes, which are read as such.
QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Any invalid UTF-8 sequence makes the whole value Latin-1, so a lone high byte never turns
    // into a replacement character.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

bool isHeader(const QByteArray &trimmed)
{
    // Text after the ']' is ignored: "[Main] ; note" names the section "Main", and "[]" names an
    // empty one.
    return trimmed.startsWith('[') && trimmed.indexOf(']') > 0;
}

QString headerName(const QByteArray &trimmed)
{
    return decode(trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed());
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a value would split it into two lines of the file.
QByteArray encodeValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{}

// The members are mutable so that const reads can refresh the cache. A file that is still missing
// is not read again; one that appeared, vanished, or changed its time or size is.
void IniFile::reloadIfChanged() const
{
    const QFileInfo info(m_fileName);
    const bool exists = info.exists();
    if (m_loaded && exists == m_exists
        && (!exists || (info.lastModified() == m_stamp && info.size() == m_size)))
        return;
    m_loaded = true;
    m_exists = exists;
    m_stamp = exists ? info.lastModified() : QDateTime();
    m_size = exists ? info.size() : -1;
    m_lines.clear();
    QFile file(m_fileName);
    // An unreadable file reads as empty but keeps its stamp, so it is not tried again until it
    // changes.
    if (!exists || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    m_lines = content.split('\n');
    if (!content.isEmpty() && content.endsWith('\n'))
        m_lines.removeLast(); // the empty piece after the final line end
    // An empty file splits into one empty piece, which would otherwise count as a line.
    if (content.isEmpty())
        m_lines.clear();
    // The first line alone decides the line end that lines written by this class get.
    m_lineEnd = (!m_lines.isEmpty() && m_lines.first().endsWith('\r')) ? "\r\n" : "\n";
}

// Does not reload; every caller refreshes m_lines first. Returns the index of every header with
// this name, in file order.
QList<qsizetype> IniFile::sectionHeaders(const QString &section) const
{
    QList<qsizetype> headers;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray trimmed = stripLine(m_lines.at(i));
        if (isHeader(trimmed) && sameName(headerName(trimmed), section))
            headers.append(i);
    }
    return headers;
}

// A section runs up to the next header or the end of the file; blank and comment lines belong to
// it.
qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && !isHeader(stripLine(m_lines.at(i))))
        ++i;
    return i;
}

// Collects every matching key line across all copies of the section, in file order. Readers use
// the first one; deleteKey removes them all.
QList<IniFile::KeyLine> IniFile::findKeys(const QString &section, const QString &key) const
{
    reloadIfChanged();
    QList<KeyLine> found;
    for (const qsizetype header : sectionHeaders(section)) {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const QByteArray trimmed = stripLine(m_lines.at(i));
            const qsizetype eq = trimmed.indexOf('=');
            // Example: "=x" (eq 0) and "; Key=1" are skipped; "Key = 1" matches the key "key" with
            // the value "1".
            if (eq <= 0 || trimmed.startsWith(';'))
                continue;
            if (sameName(decode(trimmed.left(eq).trimmed()), key))
                found.append({i, decode(trimmed.mid(eq + 1).trimmed())});
        }
    }
    return found;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const QList<KeyLine> keys = findKeys(section, key);
    return keys.isEmpty() ? defaultValue : keys.first().value;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QList<KeyLine> keys = findKeys(section, key);
    if (keys.isEmpty())
        return defaultValue;
    bool ok = false;
    // Base 10, and the whole text must be a number: "12abc" or "0x10" give the default.
    const int value = keys.first().value.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero integer reads as true; a word such as "true" falls back to the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return !findKeys(section, key).isEmpty();
}

bool IniFile::sectionExists(const QString &section) const
{
    reloadIfChanged();
    return !sectionHeaders(section).isEmpty();
}

QStringList IniFile::readSection(const QString &section) const
{
    reloadIfChanged();
    QStringList names;
    for (const qsizetype header : sectionHeaders(section)) {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const QByteArray trimmed = stripLine(m_lines.at(i));
            const qsizetype eq = trimmed.indexOf('=');
            if (eq <= 0 || trimmed.startsWith(';'))
                continue;
            const QString name = decode(trimmed.left(eq).trimmed());
            // Names that differ only in case are listed once, with the first spelling seen.
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
    }
    return names;
}

QStringList IniFile::readSections() const
{
    reloadIfChanged();
    QStringList names;
    for (const QByteArray &line : std::as_const(m_lines)) {
        const QByteArray trimmed = stripLine(line);
        if (isHeader(trimmed)) {
            const QString name = headerName(trimmed);
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
    }
    return names;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QList<KeyLine> keys = findKeys(section, key);
    const QByteArray line = key.toUtf8() + '=' + encodeValue(value);
    if (!keys.isEmpty()) {
        // The key keeps its spelling in the file; only the value changes.
        QByteArray &existing = m_lines[keys.first().index];
        // Example: "  Port = 80" written with 8080 becomes "Port=8080". Only the first match
        // changes; later duplicates keep their values.
        existing = existing.left(existing.indexOf('=')).trimmed() + '=' + encodeValue(value);
        return save();
    }
    const QList<qsizetype> headers = sectionHeaders(section);
    // A missing section goes at the end, after one blank line unless the file is empty or already
    // ends in a blank line.
    if (headers.isEmpty()) {
        if (!m_lines.isEmpty() && !stripLine(m_lines.last()).isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + section.toUtf8() + ']');
        m_lines.append(line);
        return save();
    }
    // After the last non-blank line of the section, so blank separators stay between sections.
    qsizetype insertAt = sectionEnd(headers.first());
    // Example: header at 3, keys at 4-5, blanks at 6-7, next header at 8. sectionEnd gives 8, the
    // loop backs up to 6, and the key is inserted at 6.
    while (insertAt > headers.first() + 1 && stripLine(m_lines.at(insertAt - 1)).isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString &section)
{
    reloadIfChanged();
    const QList<qsizetype> headers = sectionHeaders(section);
    // Nothing to erase counts as success, and the file is not rewritten.
    if (headers.isEmpty())
        return true;
    // Removing from the last copy backwards keeps the earlier header indexes pointing at the right
    // lines.
    for (auto it = headers.crbegin(); it != headers.crend(); ++it)
        m_lines.remove(*it, sectionEnd(*it) - *it);
    return save();
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const QList<KeyLine> keys = findKeys(section, key);
    if (keys.isEmpty())
        return true;
    // Removing backwards keeps the smaller indexes still to be removed valid.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        m_lines.removeAt(it->index);
    return save();
}

bool IniFile::save()
{
    QSaveFile file(m_fileName);
    // With the fallback off, a file that cannot be replaced through a temporary file fails instead
    // of being overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        m_loaded = false; // the next read looks at what is really on disk
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray content;
    for (const QByteArray &line : std::as_const(m_lines)) {
        content += line;
        // Lines we wrote carry no '\r'; give them the file's own line end.
        content += line.endsWith('\r') ? QByteArray("\n") : m_lineEnd;
    }
    // A short write (full disk) must not reach the file: QSaveFile would rename a truncated
    // temporary file over it.
    if (file.write(content) != content.size() || !file.flush()) {
        m_lastError = file.errorString();
        // cancelWriting makes the following commit discard the temporary file and leave the old
        // file as it was.
        file.cancelWriting();
        file.commit();
        // m_lines still holds the unsaved edit; clearing m_loaded makes the next access reload
        // from disk and drop that edit.
        m_loaded = false;
        return false;
    }
    if (!file.commit()) {
        m_lastError = file.errorString();
        m_loaded = false;
        return false;
    }
    // Recording the new stamp and size keeps the next access from parsing the file just written
    // again.
    const QFileInfo info(m_fileName);
    m_exists = true;
    m_stamp = info.lastModified();
    m_size = info.size();
    m_lastError.clear();
    return true;
}

} // namespace App
