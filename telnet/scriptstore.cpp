/*
 * Stores the standard and user scripts, each as numbered Line keys, in the INI file given at
 * construction. A standard script keeps its line count in its own section, while a user script's
 * count sits under its name in the registry section. Every call first checks that there is a file,
 * and the user calls trim the name before use, so a section read back trimmed matches the one
 * written.
 */
#include "telnet/scriptstore.h"

#include "app/inifile.h"

namespace Telnet {

namespace {
// The registry section: each key is a user script's name, and its value is that script's line
// count.
const QString userScripts = QStringLiteral("UserScripts");
}

const QStringList &ScriptStore::standardScriptNames()
{
    // Built once on first use; the name check and the Scripts page's list share this one list and
    // its order.
    static const QStringList names{
        QStringLiteral("MOUNT USB DISC"),   QStringLiteral("MOUNT USB PART1"),
        QStringLiteral("MOUNT CF"),         QStringLiteral("MOUNT HDD"),
        QStringLiteral("MOUNT CD"),         QStringLiteral("UNMOUNT USB"),
        QStringLiteral("UNMOUNT CF"),       QStringLiteral("UNMOUNT HDD"),
        QStringLiteral("UNMOUNT CD"),       QStringLiteral("FORMAT USB DISC"),
        QStringLiteral("FORMAT USB PART1"), QStringLiteral("FORMAT CF"),
        QStringLiteral("FORMAT HDD")};
    return names;
}

ScriptStore::NameCheck ScriptStore::checkUserName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return NameCheck::Empty;
    if (trimmed.contains(QLatin1Char('=')) || trimmed.contains(QLatin1Char('['))
        || trimmed.contains(QLatin1Char(']')))
        return NameCheck::BadCharacter;
    // The comparison ignores case, so "format hdd" or "userscripts" comes back as Reserved.
    if (trimmed.compare(userScripts, Qt::CaseInsensitive) == 0
        || standardScriptNames().contains(trimmed, Qt::CaseInsensitive))
        return NameCheck::Reserved;
    return NameCheck::Ok;
}

void ScriptStore::readLines(const QString &section, int count, QStringList &lines) const
{
    // Keys are numbered from 1, and a count of 0 reads nothing. The list gets exactly count
    // entries appended, one per key, whether that key is stored or not.
    for (int i = 1; i <= count; ++i)
        lines.append(m_ini->readString(section, QStringLiteral("Line%1").arg(i)));
}

void ScriptStore::writeLines(const QString &section, const QStringList &lines)
{
    for (int i = 0; i < lines.size(); ++i)
        m_ini->writeString(section, QStringLiteral("Line%1").arg(i + 1), lines.at(i));
}

int ScriptStore::loadStandard(const QString &name, QStringList &lines) const
{
    lines.clear();
    if (!m_ini)
        return 0;
    const int count = m_ini->readInteger(name, QStringLiteral("Lines"), 0);
    readLines(name, count, lines);
    return count;
}

int ScriptStore::saveStandard(const QString &name, const QStringList &lines)
{
    if (!m_ini)
        return 0;
    // Erasing first drops Line keys beyond the new count. For example, a script cut from five
    // lines to three leaves no stale Line4 or Line5 behind.
    m_ini->eraseSection(name);
    m_ini->writeInteger(name, QStringLiteral("Lines"), static_cast<int>(lines.size()));
    writeLines(name, lines);
    return static_cast<int>(lines.size());
}

int ScriptStore::loadUser(const QString &name, QStringList &lines) const
{
    lines.clear();
    if (!m_ini)
        return 0;
    const QString section = name.trimmed();
    const int count = m_ini->readInteger(userScripts, section, 0);
    readLines(section, count, lines);
    return count;
}

int ScriptStore::saveUser(const QString &name, const QStringList &lines)
{
    if (!m_ini)
        return 0;
    const QString section = name.trimmed();
    m_ini->eraseSection(section);
    // The count lives in the registry rather than in the script's own section, so erasing that
    // section leaves the registry entry in place, and this line rewrites it.
    m_ini->writeInteger(userScripts, section, static_cast<int>(lines.size()));
    writeLines(section, lines);
    return static_cast<int>(lines.size());
}

QStringList ScriptStore::userScriptNames() const
{
    return m_ini ? m_ini->readSection(userScripts) : QStringList();
}

int ScriptStore::createUser(const QString &name, QStringList &names)
{
    if (!m_ini)
        return -1;
    const QString section = name.trimmed();
    // A new script is registered with zero lines and no section of its own, so loadUser reads
    // nothing for it. Its trimmed name is appended last, which makes the returned index the list's
    // last one.
    m_ini->writeInteger(userScripts, section, 0);
    names.append(section);
    return static_cast<int>(names.size()) - 1;
}

int ScriptStore::deleteUser(const QString &name, QStringList &names)
{
    if (!m_ini)
        return 0;
    const QString section = name.trimmed();
    m_ini->eraseSection(section);
    // Both the lines and the registry key go. removeAll drops every copy of the trimmed name from
    // the caller's list, and 1 comes back even when the name was never there.
    m_ini->deleteKey(userScripts, section);
    names.removeAll(section);
    return 1;
}

} // namespace Telnet
