#pragma once

#include "i18n/languagetable.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

namespace I18n {

// Holds the active language for the language tables of all translated windows and keeps every
// table on it. Windows look their table up here and re-apply it on languageChanged().
class LanguageDispatcher : public QObject
{
    Q_OBJECT

public:
    explicit LanguageDispatcher(QObject *parent = nullptr);
    ~LanguageDispatcher() override;

    // Adds the tables compiled into the program (LanguageTable::builtInWindows()).
    bool loadBuiltInTables(QString *error = nullptr);
    // Takes the table over and puts it on the active language. A table of the same window is
    // replaced in place, so pointers handed out before stay valid.
    LanguageTable *addTable(LanguageTable table);
    LanguageTable *table(const QString &windowName) const;
    QList<LanguageTable *> tables() const;

    int activeLanguage() const { return m_language; }
    // Fails for an index outside 1..8 and changes nothing; emits languageChanged() only when
    // the language really changes.
    bool setActiveLanguage(int language, QString *error = nullptr);

    // Every row of every section of every table in all languages, ";"-separated, one row a
    // line (CR LF), headed by Window;Section;Key;German;...;Czech. Texts with ";", quotes,
    // line breaks or outer blanks are quoted, quotes doubled. UTF-8 with a byte order mark,
    // which spreadsheet programs need to read it as UTF-8.
    QByteArray exportText() const;
    bool exportToFile(const QString &path, QString *error = nullptr) const;

signals:
    void languageChanged(int language);

private:
    std::vector<std::unique_ptr<LanguageTable>> m_tables;
    int m_language = defaultLanguage;
};

} // namespace I18n
