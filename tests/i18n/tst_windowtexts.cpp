// The program's windows and their language tables agree: every row of a window's table finds
// its control, and every text a window shows to the user has a row with all eight languages,
// so that no text stays behind when the language changes.
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "i18n/languageapplier.h"
#include "i18n/languagedispatcher.h"
#include "i18n/languagetable.h"
#include "offlineform.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

using I18n::applyLanguageTable;
using I18n::ApplyReport;
using I18n::languageCount;
using I18n::Section;

namespace {

// Texts that are no words and so need no translation.
bool isNoWord(const QString &text)
{
    // The pattern matches a letter of any script, so texts made only of digits, punctuation or
    // spaces, such as "12:30" or "...", count as no word.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    static const QSet<QString> names = {
        QStringLiteral("KVX v1.3 (Preview)"), // the program title
        QStringLiteral("Korvex Control"),     // the product name in the title bar
        QStringLiteral("DIR"),                // the size column's mark for folders
        // drive and partition names, as the box's scripts call them
        QStringLiteral("USB"), QStringLiteral("CF"), QStringLiteral("HDD"), QStringLiteral("DISC"),
        QStringLiteral("PART1"),
        QStringLiteral("RC"), // the remote control's short name
    };
    // The names are compared after trimming. For example, " DIR " becomes "DIR", which is in the
    // set, so it is skipped. "Size" has letters and is not listed, so it still needs a row.
    return !text.contains(letter) || names.contains(text.trimmed());
}

// Properties whose contents are data (addresses, paths, file lists, names the user gave), or
// that code sets while the program runs (the outlook bar's lists and group titles, the title
// of the Telnet hint from the clicked item, the window titles of the editor and the transfer
// dialog, the transfer's unit and delay), and the language combo, which names each language
// in that language.
const QSet<QString> &notTranslated()
{
    // Each key has the form "WindowClass:Control.Property", built the same way as in
    // NeedCollector::add, and only an exact match skips a text. An Items key skips every item of
    // that control at once.
    static const QSet<QString> keys = {
        QStringLiteral("TForm1:CfgLang.Items"),
        QStringLiteral("TForm1:DCOutBarGroup10.Caption"),
        QStringLiteral("TForm1:DCOutBarGroup2.Caption"),
        QStringLiteral("TForm1:DCOutBarGroup3.Caption"),
        QStringLiteral("TForm1:DCOutBarGroup4.Caption"),
        QStringLiteral("TForm1:DCOutBarGroup5.Caption"),
        QStringLiteral("TForm1:ListFTP.Items"),
        QStringLiteral("TForm1:LocalFTP.Items"),
        QStringLiteral("TForm1:TitelTN.Caption"),
        QStringLiteral("TEditorFrm:TEditorFrm.Caption"),
        QStringLiteral("TUpDownDlg:TUpDownDlg.Caption"),
        QStringLiteral("TUpDownDlg:M1.Caption"),
        QStringLiteral("TUpDownDlg:DelayInfo.Caption"),
        QStringLiteral("TForm1:CfgLocalIP.Items"),
        QStringLiteral("TForm1:CfgStatus.Caption"),
        QStringLiteral("TForm1:FTPCurDir.Caption"),
        QStringLiteral("TForm1:CfgScriptListe1.Items"),
        QStringLiteral("TForm1:CfgScriptListe2.Items"),
        QStringLiteral("TForm1:TNScriptListe.Items"),
        QStringLiteral("TForm1:FTPLocalTree.Items"),
        QStringLiteral("TForm1:SettingsBname.Items"),
        QStringLiteral("TForm1:NFSip.Items"),
        QStringLiteral("TForm1:OutBarListConf.Items"),
        QStringLiteral("TForm1:OutBarListTool.Items"),
        QStringLiteral("TForm1:OutBarListTeln.Items"),
        QStringLiteral("TForm1:OutBarListFtpR.Items"),
        QStringLiteral("TForm1:OutBarListWebB.Items"),
        QStringLiteral("TForm1:RecSize.Caption"),
        QStringLiteral("TForm1:RecList.Items"),
        QStringLiteral("TForm1:RecBatchDL.Items"),
    };
    return keys;
}

// Windows whose controls are not built yet: their tables hold the rows of the controls to
// come. Only the window's own row is checked while the window has no named control.
const QSet<QString> &windowsToBeBuilt()
{
    // The set is empty, so every window with a table has all of its rows checked. A name added
    // here limits everyRowNamesAControl to the window's own Captions row, and that test fails as
    // soon as the window gets a named control.
    static const QSet<QString> names = {};
    return names;
}

// The status bar shows the state of the sessions, set by code as English literals.
bool inStatusBar(QObject *object)
{
    // The walk starts at the object itself and climbs parent by parent until the top, where the
    // parent is null, so any ancestor named "StatusBar1" counts.
    for (QObject *up = object; up; up = up->parent()) {
        if (up->objectName() == QLatin1String("StatusBar1"))
            return true;
    }
    return false;
}

bool hasNamedControl(QWidget *window)
{
    // findChildren searches at every depth, so a named widget anywhere inside the window counts.
    // Actions and other non-widget objects do not count, and neither do the widgets Qt names
    // itself with "qt_".
    const QList<QObject *> children = window->findChildren<QObject *>();
    return std::any_of(children.begin(), children.end(), [](QObject *child) {
        return qobject_cast<QWidget *>(child) && !child->objectName().isEmpty()
               && !child->objectName().startsWith(QLatin1String("qt_"));
    });
}

// A text the window shows, and the rows that can carry it (any one is enough).
struct Need
{
    QString what; // "Control.Property 'text'" for the failure message
    // The pairs are tried in order, and the first one the table holds decides whether the text is
    // covered and complete.
    QList<std::pair<Section, QString>> rows;
};

// Walks one window and lists every text it shows, each with the rows that could translate it.
// Texts of controls without a name go to m_unnamed, since no row can address them. collect appends
// to m_needs, so a second call on the same object would list every text twice.
class NeedCollector
{
public:
    explicit NeedCollector(QWidget *window)
        : m_window(window)
        , m_windowName(QString::fromLatin1(window->metaObject()->className()))
    {}

    QList<Need> collect()
    {
        // The window title comes first and is keyed by the window's class name. Then every
        // descendant object is visited in findChildren order.
        caption(m_windowName, m_window->windowTitle());
        for (QObject *object : m_window->findChildren<QObject *>())
            visit(object);
        return m_needs;
    }

    QStringList unnamed() const { return m_unnamed; }

private:
    void add(const QString &name, const QString &property, const QString &text,
             QList<std::pair<Section, QString>> rows)
    {
        // Empty and letterless texts are dropped before the name check, so an unnamed control that
        // shows only digits is not reported as unnamed.
        if (text.isEmpty() || isNoWord(text))
            return;
        // Example: control ListFTP and property Items in window TForm1 give
        // "TForm1:ListFTP.Items".
        if (notTranslated().contains(m_windowName + u':' + name + u'.' + property))
            return;
        if (name.isEmpty()) {
            m_unnamed << property + QStringLiteral(" '") + text + u'\'';
            return;
        }
        // The text of "what" is, for example, "Label1.Caption 'Open'".
        m_needs.append({name + u'.' + property + QStringLiteral(" '") + text + u'\'', rows});
    }

    void caption(const QString &name, const QString &text)
    {
        // A caption can be carried by the Captions row of the bare name or by the OtherStrings row
        // "name.Caption".
        add(name, QStringLiteral("Caption"), text,
            {{Section::Captions, name},
             {Section::OtherStrings, name + QStringLiteral(".Caption")}});
    }

    void hint(QObject *object, const QString &text)
    {
        // The key uses the name of the object passed in, so a tab's tooltip is keyed by the page
        // widget rather than by the tab widget.
        const QString name = object->objectName();
        add(name, QStringLiteral("Hint"), text,
            {{Section::Hints, name}, {Section::OtherStrings, name + QStringLiteral(".Hint")}});
    }

    void items(const QString &name, const QStringList &texts)
    {
        // All items share the MultiLines row "name.Items", so one multi-line row can cover the
        // whole list. Each item may instead have a Collections row of its own; the third item of
        // CfgLang would be "CfgLang.Items[2].Caption".
        for (int i = 0; i < texts.size(); ++i) {
            add(name, QStringLiteral("Items"), texts.at(i),
                {{Section::MultiLines, name + QStringLiteral(".Items")},
                 {Section::Collections, QStringLiteral("%1.Items[%2].Caption").arg(name).arg(i)}});
        }
    }

    void columns(const QString &name, const QStringList &texts)
    {
        // Columns have only Collections rows. For example, the second header of ListFTP needs
        // "ListFTP.Columns[1].Caption".
        for (int i = 0; i < texts.size(); ++i) {
            add(name, QStringLiteral("Columns[%1]").arg(i), texts.at(i),
                {{Section::Collections,
                  QStringLiteral("%1.Columns[%2].Caption").arg(name).arg(i)}});
        }
    }

    void visit(QObject *object)
    {
        const QString name = object->objectName();
        // Only this object's own name is tested. The children of a "qt_" object are still visited
        // by collect and judged by their own names.
        if (name.startsWith(QLatin1String("qt_")) || inStatusBar(object))
            return; // parts of Qt's own widgets
        // findChildren on the main window also reaches the dialogs parented to it, so objects
        // belonging to another window are left to that window's own test row.
        if (I18n::ownerWindow(object) != m_window)
            return; // the other windows are checked on their own
        if (auto *action = qobject_cast<QAction *>(object)) {
            // Separators carry no text. An action that owns a menu is skipped because the menu's
            // title is collected when the QMenu widget itself is visited.
            if (!action->isSeparator() && !action->menu()) // a menu's action is its title
                caption(name, action->text());
            return;
        }
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget)
            return;
        // The tooltip is collected for every widget before the type branches, whatever its type.
        if (!widget->toolTip().isEmpty())
            hint(object, widget->toolTip());
        // The branches are exclusive, so each widget is handled by the first class it matches. A
        // tab's text is keyed by the page widget's name, not by the QTabWidget's.
        if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                caption(tabs->widget(i)->objectName(), tabs->tabText(i));
                if (!tabs->tabToolTip(i).isEmpty())
                    hint(tabs->widget(i), tabs->tabToolTip(i));
            }
        } else if (auto *box = qobject_cast<QToolBox *>(widget)) {
            for (int i = 0; i < box->count(); ++i)
                caption(box->widget(i)->objectName(), box->itemText(i));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            caption(name, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            caption(name, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            caption(name, group->title());
        } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
            caption(name, menu->title());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            QStringList texts;
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
            items(name, texts);
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
            items(name, texts);
        } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            // A hidden header is never seen by the user, so its columns need no rows. The
            // top-level items are still collected, but only the text of their first column.
            if (!tree->isHeaderHidden()) {
                QStringList texts;
                for (int i = 0; i < tree->columnCount(); ++i)
                    texts << tree->headerItem()->text(i);
                columns(name, texts);
            }
            QStringList texts;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                texts << tree->topLevelItem(i)->text(0);
            items(name, texts);
        } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            QStringList texts;
            for (int i = 0; i < table->columnCount(); ++i) {
                // A column without a header item adds an empty text, which keeps each index
                // aligned with its column. add then drops the empty text.
                const QTableWidgetItem *item = table->horizontalHeaderItem(i);
                texts << (item ? item->text() : QString());
            }
            columns(name, texts);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // For a line edit, only the placeholder is checked; the text typed into it is the
            // user's data.
            add(name, QStringLiteral("PlaceholderText"), edit->placeholderText(),
                {{Section::OtherStrings, name + QStringLiteral(".PlaceholderText")}});
        }
    }

    QWidget *m_window;
    QString m_windowName;
    QList<Need> m_needs;
    QStringList m_unnamed;
};

// There are 13 names. init requires exactly this many windows, and everyTextHasARowInAllLanguages
// runs once for each name.
const char *const windowNames[]
    = {"TForm1",      "TSucheIPDlg",   "TEditDlg",    "TGetPathDlg", "TOverwriteDlg",
       "TEditorFrm",  "TAttributeDlg", "TRecEditDlg", "TUpDownDlg",  "TRC_Frame",
       "TSetEditFrm", "TWebifDlg",     "TProgressFrm"};

} // namespace

// Each test gets freshly created windows in init. It then checks two things against the built-in
// language tables: that every row resolves to a control, in every language, and that every shown
// text has a complete row. Finally, it switches languages on the live program and back.
class TestWindowTexts : public QObject
{
    Q_OBJECT

private:
    // This temporary folder serves as the program's home and is removed together with the test
    // object.
    QTemporaryDir m_home;
    // The dialogs are children of the main window, so resetting this pointer deletes every window
    // at once.
    std::unique_ptr<TForm1> m_main;

    QList<QWidget *> windows() const
    {
        // Only direct children that are top-level windows are added after the main window, so a
        // dialog parented to some other widget would not be found.
        QList<QWidget *> list{m_main.get()};
        for (QObject *child : m_main->children()) {
            if (auto *dialog = qobject_cast<QWidget *>(child); dialog && dialog->isWindow())
                list << dialog;
        }
        return list;
    }

    QWidget *window(const QString &name) const
    {
        for (QWidget *candidate : windows()) {
            // Windows are matched by their class name. The first match wins, and nullptr means the
            // program created no such window.
            if (QLatin1String(candidate->metaObject()->className()) == name)
                return candidate;
        }
        return nullptr;
    }

    const I18n::LanguageTable *table(const QString &name) const
    {
        // The result is null when the window has no table; everyTextHasARowInAllLanguages then
        // reports every text as having no row.
        return m_main->languages()->table(name);
    }

private slots:
    void initTestCase()
    {
        // The home is set and kvx.ini is written before init creates any window. The QFile closes
        // and flushes the file when it goes out of scope.
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QFile ini(m_home.filePath(QStringLiteral("kvx.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Network]\nKorvexIP=127.0.0.9\nRouterIP=127.0.0.9\n");
    }

    // Fresh windows for each test, as the program creates them.
    void init()
    {
        // The unique_ptr takes ownership of the main window that CreateKvxWindows builds.
        m_main.reset(CreateKvxWindows().Form1);
        keepOffline(*m_main);
        QCOMPARE(windows().size(), int(std::size(windowNames)));
    }

    void cleanup() { m_main.reset(); }

    void everyRowNamesAControl_data()
    {
        QTest::addColumn<QString>("name");
        // The rows come from the built-in tables, so a table for a window the program never
        // creates fails at the next check.
        for (const QString &name : I18n::LanguageTable::builtInWindows())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyRowNamesAControl()
    {
        QFETCH(QString, name);
        QWidget *target = window(name);
        QVERIFY2(target, "a table for a window the program does not create");
        const I18n::LanguageTable *rows = table(name);
        QVERIFY(rows);
        if (windowsToBeBuilt().contains(name)) {
            QVERIFY2(!hasNamedControl(target),
                     "the window has controls now: check all its rows and take it off the list");
            QVERIFY(rows->contains(Section::Captions, name));
            return;
        }
        // Languages are applied one after another on the same window, from 1 through
        // languageCount. Each one must find a control for every row and support every property it
        // names.
        for (int language = 1; language <= languageCount; ++language) {
            const ApplyReport report = applyLanguageTable(target, *rows, language);
            QVERIFY2(report.missing.isEmpty(), qPrintable(report.missing.join(u", ")));
            QVERIFY2(report.unsupported.isEmpty(), qPrintable(report.unsupported.join(u", ")));
        }
        // Character sets are kept for the export only; their keys still name controls.
        for (const QString &key : rows->keys(Section::CharSets)) {
            // A character-set key passes if it is the window's own name or the name of any
            // descendant object.
            QVERIFY2(key == name || target->findChild<QObject *>(key),
                     qPrintable(QStringLiteral("stCharSets:") + key));
        }
    }

    void everyTextHasARowInAllLanguages_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : windowNames)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyTextHasARowInAllLanguages()
    {
        QFETCH(QString, name);
        QWidget *target = window(name);
        QVERIFY(target);
        NeedCollector collector(target);
        const QList<Need> needs = collector.collect();
        const I18n::LanguageTable *rows = table(name);
        QStringList missing;
        QStringList partial;
        for (const Need &need : needs) {
            const I18n::LanguageTable::Texts *texts = nullptr;
            for (const auto &[section, key] : need.rows) {
                // The rows null check comes first, so a window without a table leaves texts null
                // for every need.
                if (rows && (texts = rows->row(section, key)))
                    break;
            }
            if (!texts)
                missing << need.what;
            else if (std::any_of(texts->begin(), texts->end(),
                                 [](const QString &text) { return text.isEmpty(); }))
                partial << need.what;
        }
        QStringList faults;
        if (!collector.unnamed().isEmpty())
            faults << QStringLiteral("controls without a name: ") + collector.unnamed().join(u", ");
        if (!missing.isEmpty())
            faults << QStringLiteral("no row: ") + missing.join(u"; ");
        if (!partial.isEmpty())
            faults << QStringLiteral("not in all languages: ") + partial.join(u"; ");
        for (const QString &fault : faults)
            qWarning().noquote() << fault; // the failure message is cut short
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The new rows take effect when the user picks a language, and German comes back.
    void switchingLanguageReachesListsAndMenus_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected"); // remote size, local size, view, attributes
        // The numbers are the language indices passed to setActiveLanguage: 2, 4 and 8.
        QTest::newRow("English") << 2 << QStringList{"Size", "Size", "View", "File attributes"};
        QTest::newRow("French") << 4
                                << QStringList{"Taille", "Taille", "Afficher",
                                               QString::fromUtf8("Attributs du fichier")};
        QTest::newRow("Czech") << 8
                               << QStringList{"Velikost", "Velikost", "Zobrazit",
                                              "Atributy souboru"};
    }

    void switchingLanguageReachesListsAndMenus()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        auto *remote = m_main->findChild<QTreeWidget *>(QStringLiteral("ListFTP"));
        auto *local = m_main->findChild<QTreeWidget *>(QStringLiteral("LocalFTP"));
        auto *view = m_main->findChild<QAction *>(QStringLiteral("FTPView1"));
        QWidget *attributes = window(QStringLiteral("TAttributeDlg"));
        QVERIFY(remote && local && view && attributes);
        // The four texts are read in the order of the expected column: remote size header, local
        // size header, view action, attributes dialog title.
        const auto shown = [&] {
            return QStringList{remote->headerItem()->text(1), local->headerItem()->text(1),
                               view->text(), attributes->windowTitle()};
        };
        const QStringList designed = shown();
        // The designed texts mix languages: the remote header and the dialog title are English,
        // while the local header and the action are German.
        QCOMPARE(designed,
                 (QStringList{"Size", QString::fromUtf8("Größe"), "Ansehen", "File Attribute"}));
        QVERIFY(m_main->setActiveLanguage(language));
        QCOMPARE(shown(), expected);
        // Going back to language 1 must restore exactly the designed texts, including the English
        // ones.
        QVERIFY(m_main->setActiveLanguage(1));
        QCOMPARE(shown(), designed);
    }
};

// QTEST_MAIN creates a full application object, which the windows need.
QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
