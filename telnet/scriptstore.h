#pragma once

#include <QStringList>

namespace App {
class IniFile;
}

namespace Telnet {

// The standard and user scripts in kvxscript.ini. A standard script's section holds Lines and
// Line1..LineN; a user script is listed in [UserScripts] with its line count and has only the
// numbered lines in its own section. Without a file nothing is written and loads come back
// empty. The INI file trims section and key names when it reads them, so user script names
// are trimmed here before every read and write.
class ScriptStore
{
public:
    // Why a name cannot become a user script.
    enum class NameCheck {
        Ok,
        Empty,        // nothing but blanks
        Reserved,     // a standard script's section or the [UserScripts] registry, any case
        BadCharacter, // "=", "[" or "]": the INI file would read another key or section
    };

    explicit ScriptStore(App::IniFile *ini)
        : m_ini(ini)
    {}

    // In the order the Scripts page lists them.
    static const QStringList &standardScriptNames();
    static NameCheck checkUserName(const QString &name);

    int loadStandard(const QString &name, QStringList &lines) const;
    int saveStandard(const QString &name, const QStringList &lines);
    int loadUser(const QString &name, QStringList &lines) const;
    int saveUser(const QString &name, const QStringList &lines);
    QStringList userScriptNames() const;
    // Adds the (trimmed) name to the list; returns its index there, or -1 without a file.
    int createUser(const QString &name, QStringList &names);
    int deleteUser(const QString &name, QStringList &names);

private:
    void readLines(const QString &section, int count, QStringList &lines) const;
    void writeLines(const QString &section, const QStringList &lines);

    App::IniFile *m_ini;
};

} // namespace Telnet
