#include "scriptstore.h"

#include "inifile.h"

namespace {
const QString userScripts = QStringLiteral("UserScripts");
}

void ScriptStore::readLines(const QString &section, int count, QStringList &lines) const
{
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
    const int count = m_ini->readInteger(userScripts, name, 0);
    readLines(name, count, lines);
    return count;
}

int ScriptStore::saveUser(const QString &name, const QStringList &lines)
{
    if (!m_ini)
        return 0;
    m_ini->eraseSection(name);
    m_ini->writeInteger(userScripts, name, static_cast<int>(lines.size()));
    writeLines(name, lines);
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
    m_ini->writeInteger(userScripts, name, 0);
    names.append(name);
    return static_cast<int>(names.size()) - 1;
}

int ScriptStore::deleteUser(const QString &name, QStringList &names)
{
    if (!m_ini)
        return 0;
    m_ini->eraseSection(name);
    m_ini->deleteKey(userScripts, name);
    names.removeAll(name);
    return 1;
}
