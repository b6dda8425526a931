#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace I18n {

// Languages by the dispatcher's index: 1 German (as the windows are designed), 2 English,
// 3 Nederlands, 4 French, 5 Italian, 6 Polski, 7 Spain, 8 Czech. The CfgLang index is one less.
constexpr int languageCount = 8;
constexpr int defaultLanguage = 1;

bool isValidLanguage(int language);
// "German", "English", ... as the tables and the export name them; empty for an invalid index.
QString languageTableName(int language);
// "Deutsch", "English", "Nederlands", "Français", ... as the language combo lists them.
QString languageDisplayName(int language);

enum class Section {
    Captions,
    Hints,
    DisplayLabels,
    Fonts,
    MultiLines,
    DlgsCaptions,
    Strings,
    OtherStrings,
    Locales,
    Collections,
    CharSets,
};
constexpr int sectionCount = 11;

// "stCaptions", "stHints", ... the names the table files use.
QString sectionName(Section section);
std::optional<Section> sectionFromName(QStringView name);
QList<Section> allSections();

// A list text of stMultiLines: items separated by ",", an item in double quotes may hold
// blanks and commas, and "" inside quotes is one quote.
QStringList splitListText(QStringView text);

// The language table of one window: per section, rows key -> one text per language. An empty
// text means "not translated": lookups give it back empty, the applier keeps the current value.
//
// File layout (UTF-8, one row per line, LF or CR LF):
//   # comment
//   [stCaptions]
//   Key<TAB>German<TAB>English<TAB>Nederlands<TAB>French<TAB>Italian<TAB>Polski<TAB>Spain<TAB>Czech
// Missing trailing texts are empty. Inside a text: \n line break, \t TAB, \s blank (keeps a
// blank at the end of a line safe from editors), \\ one backslash; any other escape is an error.
class LanguageTable
{
public:
    using Texts = std::array<QString, languageCount>;

    LanguageTable() = default;
    explicit LanguageTable(const QString &windowName)
        : m_windowName(windowName)
    {}

    // Replaces the rows by those of the text; on an error the table is left as it was.
    bool parse(QStringView text, QString *error = nullptr);
    // As parse(); the window name becomes the file's base name ("TForm1.lang" -> "TForm1").
    bool load(const QString &path, QString *error = nullptr);

    // The tables compiled into the program, by window class name.
    static QStringList builtInWindows();
    static QString builtInPath(const QString &windowName);
    static std::optional<LanguageTable> loadBuiltIn(const QString &windowName,
                                                    QString *error = nullptr);

    QString windowName() const { return m_windowName; }
    void setWindowName(const QString &name) { m_windowName = name; }

    int language() const { return m_language; }
    // Fails for an index outside 1..8 and keeps the language it had.
    bool setLanguage(int language, QString *error = nullptr);

    // The message text of a key (stStrings) in the active language; empty when the key is
    // unknown or its text in that language is empty, never another language's text.
    QString GetText(const QString &key) const;
    QString text(Section section, const QString &key) const;
    QString text(Section section, const QString &key, int language) const;

    bool contains(Section section, const QString &key) const;
    const Texts *row(Section section, const QString &key) const;
    // Keys in file order.
    QStringList keys(Section section) const;
    int rowCount(Section section) const;
    bool isEmpty() const;

    // Adds the row, or replaces its texts when the key exists.
    void setRow(Section section, const QString &key, const Texts &texts);

private:
    struct SectionRows
    {
        QStringList order;
        QHash<QString, Texts> rows;
    };
    using Sections = std::array<SectionRows, sectionCount>;

    static bool parseInto(QStringView text, Sections &sections, QString *error);

    QString m_windowName;
    int m_language = defaultLanguage;
    Sections m_sections;
};

} // namespace I18n
