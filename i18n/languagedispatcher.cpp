/*
 * Owns the language table of each window and the single active language they all follow. addTable
 * and setActiveLanguage push that language into the tables, so a table obtained through table() or
 * tables() already answers in it, and languageChanged tells windows to re-apply. exportText
 * flattens all tables into one semicolon-separated text, with csvField quoting the fields that
 * need it.
 */
#include "i18n/languagedispatcher.h"

#include <QSaveFile>

namespace I18n {

namespace {

QString csvField(const QString &text)
{
    // Quotes only when needed: a;b becomes "a;b", and say "hi" becomes "say ""hi""".
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n')
                       || text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

LanguageDispatcher::LanguageDispatcher(QObject *parent)
    : QObject(parent)
{}

LanguageDispatcher::~LanguageDispatcher() = default;

bool LanguageDispatcher::loadBuiltInTables(QString *error)
{
    // Stops at the first table that fails to load; tables added before it stay.
    for (const QString &name : LanguageTable::builtInWindows()) {
        std::optional<LanguageTable> table = LanguageTable::loadBuiltIn(name, error);
        if (!table)
            return false;
        addTable(std::move(*table));
    }
    return true;
}

LanguageTable *LanguageDispatcher::addTable(LanguageTable table)
{
    // The language is set before the table is stored, so a new or replacing table answers in the
    // active language at once.
    table.setLanguage(m_language);
    if (LanguageTable *existing = this->table(table.windowName())) {
        *existing = std::move(table);
        return existing;
    }
    m_tables.push_back(std::make_unique<LanguageTable>(std::move(table)));
    return m_tables.back().get();
}

LanguageTable *LanguageDispatcher::table(const QString &windowName) const
{
    // Linear search; addTable keeps one table per window name, so the first match is the only one.
    for (const auto &table : m_tables) {
        if (table->windowName() == windowName)
            return table.get();
    }
    return nullptr;
}

QList<LanguageTable *> LanguageDispatcher::tables() const
{
    QList<LanguageTable *> list;
    for (const auto &table : m_tables)
        list.append(table.get());
    return list;
}

bool LanguageDispatcher::setActiveLanguage(int language, QString *error)
{
    if (!isValidLanguage(language)) {
        if (error)
            *error = QStringLiteral("no language %1 (1 to %2)").arg(language).arg(languageCount);
        return false;
    }
    // Setting the same language again succeeds and emits nothing.
    if (language == m_language)
        return true;
    m_language = language;
    for (const auto &table : m_tables)
        table->setLanguage(language);
    emit languageChanged(language);
    return true;
}

QByteArray LanguageDispatcher::exportText() const
{
    QStringList header
        = {QStringLiteral("Window"), QStringLiteral("Section"), QStringLiteral("Key")};
    for (int language = 1; language <= languageCount; ++language)
        header.append(languageTableName(language));
    QString out = header.join(u';') + QStringLiteral("\r\n");
    for (const auto &table : m_tables) {
        for (const Section section : allSections()) {
            for (const QString &key : table->keys(section)) {
                QStringList fields
                    = {csvField(table->windowName()), sectionName(section), csvField(key)};
                // row() cannot be null here because the key comes from the same table's keys();
                // its texts run in language order, matching the header columns.
                for (const QString &text : *table->row(section, key))
                    fields.append(csvField(text));
                out += fields.join(u';') + QStringLiteral("\r\n");
            }
        }
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

bool LanguageDispatcher::exportToFile(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(exportText()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace I18n
