/*
 * Reads language tables from a tab-separated text and answers lookups by section, key and
 * language. parseInto turns the text into one SectionRows per section, holding each row's texts by
 * key plus the keys in file order. parse and load replace the contents only after the whole text
 * has parsed. Languages count from 1 and sections from 0 through fixed name arrays, and the other
 * getters go through text() and row().
 */
#include "i18n/languagetable.h"

#include <QFile>
#include <QFileInfo>

namespace I18n {

namespace {

// Indexed by language - 1; this order gives the languages their numbers and the export its column
// order.
constexpr std::array<const char *, languageCount> tableNames
    = {"German", "English", "Nederlands", "French", "Italian", "Polski", "Spain", "Czech"};

constexpr std::array<const char16_t *, languageCount> displayNames = {
    u"Deutsch", u"English", u"Nederlands", u"Français", u"Italiano", u"Polski", u"Spain", u"Czech"};

// Indexed by the Section value, so this order has to follow the enum; sectionName and
// sectionFromName both rely on it.
constexpr std::array<const char *, sectionCount> sectionNames
    = {"stCaptions",   "stHints",        "stDisplayLabels", "stFonts",
       "stMultiLines", "stDlgsCaptions", "stStrings",       "stOtherStrings",
       "stLocales",    "stCollections",  "stCharSets"};

// Windows whose tables are read from resources as :/i18n/<name>.lang.
constexpr std::array<const char *, 13> builtInNames
    = {"TForm1",        "TAttributeDlg", "TEditDlg",  "TEditorFrm",  "TGetPathDlg",
       "TOverwriteDlg", "TProgressFrm",  "TRC_Frame", "TRecEditDlg", "TSetEditFrm",
       "TSucheIPDlg",   "TUpDownDlg",    "TWebifDlg"};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Undoes the escapes of one text; nullopt names the bad escape through `error`.
std::optional<QString> unescape(QStringView field, QString *error)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        // A lone backslash at the end fails rather than being kept.
        if (i + 1 >= field.size()) {
            setError(error, QStringLiteral("backslash at the end of a text"));
            return std::nullopt;
        }
        switch (field[++i].unicode()) {
        case u'n':
            out.append(u'\n');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u's':
            out.append(u' ');
            break;
        case u'\\':
            out.append(u'\\');
            break;
        default:
            setError(error, QStringLiteral("unknown escape \\%1").arg(field[i]));
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

bool isValidLanguage(int language)
{
    return language >= 1 && language <= languageCount;
}

QString languageTableName(int language)
{
    return isValidLanguage(language) ? QString::fromLatin1(tableNames[language - 1]) : QString();
}

QString languageDisplayName(int language)
{
    return isValidLanguage(language) ? QString::fromUtf16(displayNames[language - 1]) : QString();
}

QString sectionName(Section section)
{
    return QString::fromLatin1(sectionNames[static_cast<int>(section)]);
}

std::optional<Section> sectionFromName(QStringView name)
{
    for (int i = 0; i < sectionCount; ++i) {
        if (name == QLatin1String(sectionNames[i]))
            return static_cast<Section>(i);
    }
    return std::nullopt;
}

QList<Section> allSections()
{
    QList<Section> sections;
    for (int i = 0; i < sectionCount; ++i)
        sections.append(static_cast<Section>(i));
    return sections;
}

QStringList splitListText(QStringView text)
{
    QStringList items;
    // Empty text gives no items, not one empty item, while a trailing comma does add one: a,
    // yields a and an empty item.
    if (text.isEmpty())
        return items;
    qsizetype i = 0;
    while (true) {
        QString item;
        // A doubled quote inside stands for one quote, and text after the closing quote is kept:
        // "x""y"z,w yields x"yz and w.
        if (i < text.size() && text[i] == u'"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        item.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.append(text[i++]);
            }
            // Anything between the closing quote and the next comma belongs to the item too.
            while (i < text.size() && text[i] != u',')
                item.append(text[i++]);
        } else {
            // Unquoted items are taken as written, blanks included.
            while (i < text.size() && text[i] != u',')
                item.append(text[i++]);
        }
        items.append(item);
        if (i >= text.size())
            break;
        ++i; // the comma
    }
    return items;
}

bool LanguageTable::parseInto(QStringView text, Sections &sections, QString *error)
{
    // A leading byte order mark is dropped, so files saved with or without one parse the same.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    std::optional<Section> current;
    int lineNumber = 0;
    for (QStringView line : text.split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        const auto fail = [&](const QString &what) {
            setError(error, QStringLiteral("line %1: %2").arg(lineNumber).arg(what));
            return false;
        };
        // Blank and # lines are skipped anywhere, before the first section too.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(QStringLiteral("section line without ]"));
            // [stHints] selects the section whose name is exactly what lies between the brackets.
            current = sectionFromName(line.mid(1, line.size() - 2));
            if (!current)
                return fail(QStringLiteral("unknown section %1").arg(line));
            continue;
        }
        if (!current)
            return fail(QStringLiteral("row before the first section"));
        // A row is its key and then up to languageCount texts split by tabs; a row with fewer
        // texts leaves the later languages unset.
        const QList<QStringView> fields = line.split(u'\t');
        const QString key = fields.first().toString();
        if (key.isEmpty())
            return fail(QStringLiteral("row without a key"));
        if (fields.size() - 1 > languageCount)
            return fail(QStringLiteral("more than %1 texts for %2").arg(languageCount).arg(key));
        SectionRows &rows = sections[static_cast<int>(*current)];
        // A key may appear once per section; the same key in another section is allowed.
        if (rows.rows.contains(key))
            return fail(QStringLiteral("duplicate key %1").arg(key));
        Texts texts;
        for (int i = 1; i < fields.size(); ++i) {
            QString escapeError;
            const std::optional<QString> unescaped = unescape(fields[i], &escapeError);
            if (!unescaped)
                return fail(QStringLiteral("%1 in %2").arg(escapeError, key));
            texts[i - 1] = *unescaped;
        }
        // The order list keeps file order, which keys() returns and export and apply follow.
        rows.order.append(key);
        rows.rows.insert(key, texts);
    }
    return true;
}

bool LanguageTable::parse(QStringView text, QString *error)
{
    // Parses into fresh sections, so a failure leaves the current contents unchanged.
    Sections sections;
    if (!parseInto(text, sections, error))
        return false;
    m_sections = std::move(sections);
    return true;
}

bool LanguageTable::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    QString parseError;
    if (!parse(QString::fromUtf8(file.readAll()), &parseError)) {
        setError(error, QStringLiteral("%1: %2").arg(path, parseError));
        return false;
    }
    // Set only after a successful parse: :/i18n/TEditDlg.lang gives TEditDlg.
    m_windowName = QFileInfo(path).completeBaseName();
    return true;
}

QStringList LanguageTable::builtInWindows()
{
    QStringList names;
    for (const char *name : builtInNames)
        names.append(QString::fromLatin1(name));
    return names;
}

QString LanguageTable::builtInPath(const QString &windowName)
{
    return QStringLiteral(":/i18n/%1.lang").arg(windowName);
}

std::optional<LanguageTable> LanguageTable::loadBuiltIn(const QString &windowName, QString *error)
{
    LanguageTable table;
    if (!table.load(builtInPath(windowName), error))
        return std::nullopt;
    return table;
}

bool LanguageTable::setLanguage(int language, QString *error)
{
    // An invalid language leaves the current one in place.
    if (!isValidLanguage(language)) {
        setError(error,
                 QStringLiteral("no language %1 (1 to %2)").arg(language).arg(languageCount));
        return false;
    }
    m_language = language;
    return true;
}

QString LanguageTable::GetText(const QString &key) const
{
    // GetText reads the Strings section in the table's current language.
    return text(Section::Strings, key, m_language);
}

QString LanguageTable::text(Section section, const QString &key) const
{
    return text(section, key, m_language);
}

QString LanguageTable::text(Section section, const QString &key, int language) const
{
    const Texts *texts = row(section, key);
    // A missing row and an invalid language both give an empty string, just like an empty text;
    // contains() tells a missing row apart.
    if (!texts || !isValidLanguage(language))
        return QString();
    return (*texts)[language - 1];
}

bool LanguageTable::contains(Section section, const QString &key) const
{
    return row(section, key) != nullptr;
}

const LanguageTable::Texts *LanguageTable::row(Section section, const QString &key) const
{
    const SectionRows &rows = m_sections[static_cast<int>(section)];
    const auto it = rows.rows.constFind(key);
    // Points to the stored row itself, not a copy.
    return it == rows.rows.constEnd() ? nullptr : &it.value();
}

QStringList LanguageTable::keys(Section section) const
{
    return m_sections[static_cast<int>(section)].order;
}

int LanguageTable::rowCount(Section section) const
{
    return m_sections[static_cast<int>(section)].order.size();
}

bool LanguageTable::isEmpty() const
{
    for (const SectionRows &rows : m_sections) {
        if (!rows.order.isEmpty())
            return false;
    }
    return true;
}

// An existing key keeps its place and gets the new texts; a new key goes to the end.
void LanguageTable::setRow(Section section, const QString &key, const Texts &texts)
{
    SectionRows &rows = m_sections[static_cast<int>(section)];
    if (!rows.rows.contains(key))
        rows.order.append(key);
    rows.rows.insert(key, texts);
}

} // namespace I18n
