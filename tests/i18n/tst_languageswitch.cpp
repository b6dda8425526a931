/*
 * Tests the language switch end to end. Each test builds the full window tree with
 * CreateKvxWindows and drives the switch the way the user does, through the CfgLang combo and
 * CfgLangChange. snapshot records each object's texts, tooltips, font family, item lists and
 * column headers, keyed by object path. Comparing snapshots from before and after a switch shows
 * what changed. Reapplying a table with applyLanguageTable and finding no difference shows the
 * switch already applied everything. KVX_HOME points at a temporary folder, so the export test
 * writes there.
 */
#include "../connection/fakesweep.h"
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "connection/tsucheipdlg.h"
#include "i18n/languageapplier.h"
#include "i18n/languagedispatcher.h"
#include "offlineform.h"
#include "scriptedprompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using Texts = QMap<QString, QString>;

namespace {

// Builds a slash-joined path from just below top down to object. An unnamed object becomes
// ClassName#index among its parent's children, so two snapshots of the same tree line up key by
// key.
QString path(const QObject *object, const QObject *top)
{
    QStringList parts;
    for (const QObject *o = object; o && o != top; o = o->parent()) {
        QString name = o->objectName();
        // An unnamed object without a parent keeps its empty name in the path.
        if (name.isEmpty() && o->parent())
            name = QStringLiteral("%1#%2")
                       .arg(QLatin1String(o->metaObject()->className()))
                       .arg(o->parent()->children().indexOf(const_cast<QObject *>(o)));
        parts.prepend(name);
    }
    return parts.join(u'/');
}

// Everything a language can change in a window, by the path of each object.
Texts snapshot(QWidget *window)
{
    Texts texts;
    texts.insert(QStringLiteral("title"), window->windowTitle());
    QList<QObject *> objects{window};
    objects += window->findChildren<QObject *>();
    for (QObject *object : objects) {
        // Child windows such as dialogs are skipped here, because translatedWindows snapshots them
        // on their own.
        if (object != window && object->isWidgetType()
            && static_cast<QWidget *>(object)->isWindow())
            continue; // a window of its own
        const QString at = path(object, window);
        // Keys take the form path:what, for example Panel1/Label1:text, so one map holds every
        // property of the window.
        const auto put = [&texts, &at](const char *what, const QString &text) {
            texts.insert(at + QLatin1Char(':') + QLatin1String(what), text);
        };
        if (auto *w = qobject_cast<QWidget *>(object)) {
            put("tip", w->toolTip());
            // The font family is recorded because a language can change fonts as well as texts.
            put("font", w->font().family());
        }
        if (auto *b = qobject_cast<QAbstractButton *>(object))
            put("text", b->text());
        if (auto *l = qobject_cast<QLabel *>(object))
            put("text", l->text());
        if (auto *g = qobject_cast<QGroupBox *>(object))
            put("text", g->title());
        if (auto *m = qobject_cast<QMenu *>(object))
            put("text", m->title());
        if (auto *a = qobject_cast<QAction *>(object))
            put("text", a->text());
        // Each tab is stored as text|tooltip under tab0, tab1 and so on.
        if (auto *t = qobject_cast<QTabWidget *>(object))
            for (int i = 0; i < t->count(); ++i)
                put(qPrintable(QStringLiteral("tab%1").arg(i)),
                    t->tabText(i) + u'|' + t->tabToolTip(i));
        if (auto *c = qobject_cast<QComboBox *>(object)) {
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            put("items", items.join(u'|'));
        }
        if (auto *l = qobject_cast<QListWidget *>(object)) {
            QStringList items;
            for (int i = 0; i < l->count(); ++i)
                items << l->item(i)->text();
            put("items", items.join(u'|'));
        }
        if (auto *t = qobject_cast<QTreeWidget *>(object)) {
            QStringList items;
            for (int i = 0; i < t->columnCount(); ++i)
                items << t->headerItem()->text(i);
            put("columns", items.join(u'|'));
        }
        if (auto *t = qobject_cast<QTableWidget *>(object)) {
            QStringList items;
            for (int i = 0; i < t->columnCount(); ++i)
                items << (t->horizontalHeaderItem(i) ? t->horizontalHeaderItem(i)->text()
                                                     : QString());
            put("columns", items.join(u'|'));
        }
    }
    return texts;
}

// The table gives some control of the window an English text other than its German one.
bool englishDiffers(const I18n::LanguageTable &table, const QWidget *window)
{
    using I18n::Section;
    // Only the sections whose texts the applier sets on controls are looked at here.
    for (Section section : {Section::Captions, Section::Hints, Section::MultiLines,
                            Section::OtherStrings, Section::Collections})
        for (const QString &key : table.keys(section)) {
            // The control is the part of the key before the first dot, or the whole key if it has
            // no dot.
            const QString control = key.section(u'.', 0, 0);
            // Keys naming the window itself count, although findChild would not find the window
            // among its own children.
            if (control != table.windowName() && !window->findChild<QObject *>(control))
                continue; // a control still to be built
            const QString english = table.text(section, key, 2);
            // A key whose English text is empty or equal to the German one cannot show a switch,
            // so it does not count.
            if (!english.isEmpty() && english != table.text(section, key, 1))
                return true;
        }
    return false;
}

// Lists each key of before whose value differs in after, as key: 'old' -> 'new'. Keys only in
// after are ignored, and a key missing from after compares against an empty string.
QStringList differences(const Texts &before, const Texts &after)
{
    QStringList list;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            list << it.key() + QStringLiteral(": '") + it.value() + QStringLiteral("' -> '")
                        + after.value(it.key()) + u'\'';
    return list;
}

} // namespace

// The language switch reaches every open window at once, whichever windows there are.
class TestLanguageSwitch : public QObject
{
    Q_OBJECT

private:
    // Temporary home folder, set as KVX_HOME once in initTestCase and shared by all tests.
    QTemporaryDir m_home;
    // Main window, rebuilt in init and destroyed in cleanup, so each test starts from a fresh
    // tree.
    std::unique_ptr<TForm1> m_main;

    // The main window and every window of its tree that has a table.
    QList<QWidget *> translatedWindows() const
    {
        QList<QWidget *> list;
        // The main window plus every descendant that is a window of its own; those with no table
        // are dropped below.
        QList<QWidget *> all{m_main.get()};
        for (QWidget *child : m_main->findChildren<QWidget *>())
            if (child->isWindow())
                all << child;
        for (QWidget *window : all)
            if (table(window))
                list << window;
        return list;
    }
    const I18n::LanguageTable *table(QWidget *window) const
    {
        // The table is looked up by class name first, then by object name, which is all a plain
        // QDialog such as TLaterDlg has.
        const I18n::LanguageTable *t
            = m_main->languages()->table(QLatin1String(window->metaObject()->className()));
        return t ? t : m_main->languages()->table(window->objectName());
    }
    QMap<QWidget *, Texts> snapshots() const
    {
        QMap<QWidget *, Texts> all;
        for (QWidget *window : translatedWindows())
            all.insert(window, snapshot(window));
        return all;
    }
    // As the user does it: pick the language in CfgLang.
    void pick(int language)
    {
        auto *choice = m_main->findChild<QComboBox *>(QStringLiteral("CfgLang"));
        // The combo index is zero-based, while languages start at 1.
        choice->setCurrentIndex(language - 1);
        m_main->CfgLangChange();
        QCOMPARE(m_main->activeLanguage(), language);
    }
    // Every window already shows all its table has for the language: applying it again
    // changes nothing.
    void verifyEveryWindowIn(int language)
    {
        for (QWidget *window : translatedWindows()) {
            const Texts now = snapshot(window);
            // Reapplying the table for the active language must leave the snapshot equal, so any
            // difference is a text the switch missed.
            I18n::applyLanguageTable(window, *table(window), language);
            const QStringList missed = differences(now, snapshot(window));
            QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("%1 in %2: %3")
                                                      .arg(window->objectName())
                                                      .arg(language)
                                                      .arg(missed.join(u'\n'))));
        }
    }
    QString outBarItem(const char *list, int item) const
    {
        return m_main->findChild<QListWidget *>(QLatin1String(list))->item(item)->text();
    }

private slots:
    void initTestCase() { qputenv("KVX_HOME", m_home.path().toLocal8Bit()); }
    void init()
    {
        // Only Form1 is kept. Other windows are reached through its children, as translatedWindows
        // and findChild do.
        m_main.reset(CreateKvxWindows().Form1);
        keepOffline(*m_main);
    }
    void cleanup() { m_main.reset(); }

    void englishToGermanAndBackOnEveryWindow()
    {
        pick(1);
        const QMap<QWidget *, Texts> german = snapshots();
        // There must be at least ten translated windows, so a lookup that finds few tables fails
        // here.
        QVERIFY(german.size() >= 10);
        // In German, the status label holds a single blank.
        QCOMPARE(m_main->findChild<QLabel *>(QStringLiteral("CfgStatus"))->text(),
                 QStringLiteral(" "));
        QCOMPARE(outBarItem("OutBarListTool", 0), QStringLiteral("Update Flash-Image"));

        pick(2);
        verifyEveryWindowIn(2);
        const QMap<QWidget *, Texts> english = snapshots();
        // Only windows whose table has an English text differing from the German one must show a
        // change; the others may look the same in both languages.
        for (auto it = german.begin(); it != german.end(); ++it)
            if (englishDiffers(*table(it.key()), it.key()))
                QVERIFY2(!differences(it.value(), english.value(it.key())).isEmpty(),
                         qPrintable(it.key()->objectName() + QStringLiteral(" stayed German")));
        QCOMPARE(outBarItem("OutBarListTool", 1), QStringLiteral("Send Command"));
        QCOMPARE(outBarItem("OutBarListConf", 0), QStringLiteral("Network"));

        // Back in German, every window must match the first German snapshot exactly, so nothing
        // stays English.
        pick(1);
        verifyEveryWindowIn(1);
        for (auto it = german.begin(); it != german.end(); ++it) {
            const QStringList changed = differences(it.value(), snapshot(it.key()));
            QVERIFY2(changed.isEmpty(), qPrintable(it.key()->objectName() + QStringLiteral(": ")
                                                   + changed.join(u'\n')));
        }
    }

    void czechToPolish()
    {
        pick(8);
        verifyEveryWindowIn(8);
        // The width of TimerAktiv changes with the language: 112 in language 8 and 94 in language
        // 6.
        QCOMPARE(m_main->findChild<QCheckBox *>(QStringLiteral("TimerAktiv"))->width(), 112);
        QCOMPARE(outBarItem("OutBarListConf", 0), QStringLiteral("Síť"));
        QCOMPARE(outBarItem("OutBarListTool", 1), QStringLiteral("Odeslat pokyn"));
        QCOMPARE(outBarItem("OutBarListFtpR", 1), QStringLiteral("Nahrávky"));

        pick(6);
        verifyEveryWindowIn(6);
        QCOMPARE(m_main->findChild<QCheckBox *>(QStringLiteral("TimerAktiv"))->width(), 94);
        QCOMPARE(outBarItem("OutBarListConf", 0), QStringLiteral("Sieć"));
        QCOMPARE(outBarItem("OutBarListTool", 1), QStringLiteral("Wyślij polecenie"));
        QCOMPARE(outBarItem("OutBarListTool", 2), QStringLiteral("NFS-Mount"));
        QCOMPARE(outBarItem("OutBarListTeln", 3), QStringLiteral("Skrypty Użytkownika"));
    }

    // Texts that code sets in the search dialog follow a switch in the middle of a scan.
    void searchDialogDuringAScan()
    {
        Connection::FakePinger pinger;
        // With hold set, the scan is still running after StartClick, as scanning() checks, so the
        // switch below happens mid-scan.
        pinger.hold = true;
        auto *search = m_main->findChild<TSucheIPDlg *>();
        search->setPinger(&pinger);
        search->setTarget(QStringLiteral("Korvex"));
        search->setLocalAddress(QStringLiteral("127.0.0.140"));
        search->show();
        search->StartClick();
        QVERIFY(search->scanning());
        pick(2);
        auto *start = search->findChild<QPushButton *>(QStringLiteral("Start"));
        // While the scan runs, the Start button shows the English Cancel, and the title is the
        // English caption followed by the target.
        QCOMPARE(start->text(), QStringLiteral("Cancel"));
        QCOMPARE(search->windowTitle(), QStringLiteral("Search for IP address Korvex"));
        // A second StartClick ends the scan, and the button returns to Search in the new language.
        search->StartClick();
        QCOMPARE(start->text(), QStringLiteral("Search"));
        search->hide();
        // The pinger is detached before the local FakePinger goes out of scope.
        search->setPinger(nullptr);
    }

    // A window made after start follows the switch through its table alone.
    void aWindowAddedLaterFollows()
    {
        // A table for a window with no built-in table, with German Später and English Later for
        // Label1.
        I18n::LanguageTable later(QStringLiteral("TLaterDlg"));
        QVERIFY(later.parse(u"[stCaptions]\nLabel1\tSpäter\tLater\n"));
        m_main->languages()->addTable(later);
        // The dialog is a plain QDialog under the main window that carries only the table's name
        // as its object name.
        auto *dialog = new QDialog(m_main.get());
        dialog->setObjectName(QStringLiteral("TLaterDlg"));
        auto *label = new QLabel(QStringLiteral("Später"), dialog);
        label->setObjectName(QStringLiteral("Label1"));
        pick(2);
        QCOMPARE(label->text(), QStringLiteral("Later"));
        pick(1);
        QCOMPARE(label->text(), QStringLiteral("Später"));
    }

    // The export is written whole into the program folder, and its notice names that file;
    // a failed write is reported as such.
    void exportNamesItsFileAndReportsFailure()
    {
        ScriptedPrompter prompter;
        // The export goes to zrm_lang.csv in KVX_HOME.
        const QString file = QDir(m_home.path()).filePath(QStringLiteral("zrm_lang.csv"));
        QFile::remove(file);
        // A longer old file is put in place first, so the export must replace existing content.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents that are longer than nothing");
        old.close();
        // Double-clicking the label runs the export and shows exactly one notice through the
        // prompter.
        m_main->CfgLangLabelDblClick();
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text,
                 QStringLiteral("Language file '%1' created!").arg(QDir::toNativeSeparators(file)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        // The file starts with a UTF-8 byte order mark, then a header of semicolon-separated
        // columns.
        QVERIFY(content.startsWith("\xEF\xBB\xBFWindow;Section;Key;German;English"));
        QVERIFY(content.contains("TSucheIPDlg;stStrings;Suche;Suche;Search;"));
        written.close();

        QVERIFY(QFile::remove(file));
        // A folder with the file's name makes the write fail, and the notice must then say so.
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("zrm_lang.csv"))); // cannot be replaced
        m_main->CfgLangLabelDblClick();
        QCOMPARE(prompter.shown.size(), 2);
        QVERIFY2(prompter.shown.last().text.startsWith(QStringLiteral("Language file not written")),
                 qPrintable(prompter.shown.last().text));
        QVERIFY(QFileInfo(file).isDir());
        // The folder is removed so that no other test finds a folder where the file should be.
        QDir(file).removeRecursively();
    }
};

QTEST_MAIN(TestLanguageSwitch)
#include "tst_languageswitch.moc"
