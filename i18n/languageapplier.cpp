/*
 * Applies one language's texts from a window's language table to that window's controls.
 * applyLanguageTable walks the applied sections in a fixed order. For each key it takes out the
 * control name (in keyed sections also a property, collection and index), finds the matching
 * objects with findTargets and hands each to the setter for that section. Each setter tries
 * control kinds in turn and returns false when the object takes no such text, which becomes an
 * "unsupported" entry. Keys with no matching object become "missing" entries, and ownerWindow
 * keeps every lookup to objects whose nearest window is the target window.
 */
#include "i18n/languageapplier.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeWidget>

namespace I18n {

QWidget *ownerWindow(QObject *object)
{
    // Starts at the object itself, so a window is its own owner; a menu is passed over even though
    // it is a top-level window, so the walk goes on to the widget that owns it.
    for (QObject *up = object; up; up = up->parent()) {
        auto *widget = qobject_cast<QWidget *>(up);
        if (widget && widget->isWindow() && !qobject_cast<QMenu *>(widget))
            return widget;
    }
    return nullptr;
}

namespace {

QList<QObject *> findTargets(QWidget *window, const QString &name)
{
    // The window matches by object name or class name, so a key such as TForm1 reaches a window
    // that has no object name; in that case no children are searched.
    if (name == window->objectName() || name == QLatin1String(window->metaObject()->className()))
        return {window};
    // The dialogs are children of the main window but have tables of their own, and they
    // reuse control names such as OKBtn.
    QList<QObject *> found = window->findChildren<QObject *>(name);
    // Drops children whose nearest window is another one, such as an OKBtn inside a child dialog
    // while the main window's table is applied.
    found.removeIf([window](QObject *object) { return ownerWindow(object) != window; });
    return found;
}

// A page of a tab widget sits in the tab widget's private stack.
std::pair<QTabWidget *, int> tabOf(QObject *object)
{
    auto *page = qobject_cast<QWidget *>(object);
    // Goes up exactly two levels, page to stack to tab widget; an object that is no tab page
    // yields a null tab widget and index -1.
    QWidget *stack = page ? page->parentWidget() : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(page) : -1;
    return {index >= 0 ? tabs : nullptr, index};
}

std::pair<QToolBox *, int> toolBoxPageOf(QObject *object)
{
    auto *page = qobject_cast<QWidget *>(object);
    // Every ancestor is searched because a tool box page's direct parent is not the box; only the
    // nearest tool box is asked, and a widget that is none of its pages yields null.
    for (QWidget *up = page ? page->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto *box = qobject_cast<QToolBox *>(up)) {
            const int index = box->indexOf(page);
            return {index >= 0 ? box : nullptr, index};
        }
    }
    return {nullptr, -1};
}

bool setCaption(QObject *object, bool isWindow, const QString &text)
{
    // The window flag comes from the caller, which compares the object with the target window; it
    // is checked first so a window's caption always becomes its title.
    if (isWindow) {
        static_cast<QWidget *>(object)->setWindowTitle(text);
        return true;
    }
    // Tab and tool box pages are checked before the widget kinds, so a page gets its tab or item
    // text rather than a text of its own.
    if (auto [tabs, index] = tabOf(object); tabs) {
        tabs->setTabText(index, text);
        return true;
    }
    if (auto [box, index] = toolBoxPageOf(object); box) {
        box->setItemText(index, text);
        return true;
    }
    // Any kind not listed, such as a line edit, returns false and is reported as unsupported.
    if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(object))
        group->setTitle(text);
    else if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else
        return false;
    return true;
}

bool setHint(QObject *object, const QString &text)
{
    // A tab page gets its tab's tool tip; actions and every other widget get their own, so only
    // objects that are neither fail.
    if (auto [tabs, index] = tabOf(object); tabs) {
        tabs->setTabToolTip(index, text);
        return true;
    }
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setToolTip(text);
        return true;
    }
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        widget->setToolTip(text);
        return true;
    }
    return false;
}

bool setFontFamily(QObject *object, const QString &family)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return false;
    // Only the family of a copy of the current font changes, so size and style stay as they were.
    QFont font = widget->font();
    font.setFamily(family);
    widget->setFont(font);
    return true;
}

bool setList(QObject *object, const QString &property, const QString &text)
{
    const QStringList items = splitListText(text);
    if (property == QLatin1String("Items")) {
        if (auto *combo = qobject_cast<QComboBox *>(object)) {
            // The old selection is kept by index and clamped to the new count: index 4 with three
            // new items becomes 2, and with no items count - 1 is -1, which clears the selection.
            const int current = combo->currentIndex();
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(qMin(current, combo->count() - 1));
            return true;
        }
        if (auto *list = qobject_cast<QListWidget *>(object)) {
            list->clear();
            list->addItems(items);
            return true;
        }
    } else if (property == QLatin1String("Lines")) {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(object)) {
            // A Lines text is split like a list and joined with line breaks, so one,two becomes
            // two lines.
            edit->setPlainText(items.join(u'\n'));
            return true;
        }
        if (auto *edit = qobject_cast<QTextEdit *>(object)) {
            edit->setPlainText(items.join(u'\n'));
            return true;
        }
    }
    return false;
}

bool setNamedProperty(QObject *object, const QString &property, const QString &text)
{
    // Caption and Hint go to the same setters as their own sections, with the window flag false,
    // so they never set a window title.
    if (property == QLatin1String("Caption"))
        return setCaption(object, false, text);
    if (property == QLatin1String("Hint"))
        return setHint(object, text);
    // The name is tried as written and then with a lower-case first letter, so PlaceholderText
    // finds Qt's placeholderText property.
    QString qtName = property;
    if (!qtName.isEmpty())
        qtName[0] = qtName[0].toLower();
    for (const QString &name : {property, qtName}) {
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty metaProperty = meta->property(index);
        // The first name found decides: a read-only or non-string property fails without trying
        // the second name.
        if (!metaProperty.isWritable() || metaProperty.metaType().id() != QMetaType::QString)
            return false;
        return metaProperty.write(object, text);
    }
    return false;
}

bool setCollectionItem(QObject *object, const QString &collection, int index,
                       const QString &property, const QString &text)
{
    // Only the Caption or Text of an item can be set.
    if (property != QLatin1String("Caption") && property != QLatin1String("Text"))
        return false;
    if (collection == QLatin1String("Columns")) {
        if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
            tree->headerItem()->setText(index, text);
            return true;
        }
        if (auto *table = qobject_cast<QTableWidget *>(object)) {
            // A header index past the last column is refused and does not grow the table; a
            // missing header item is created and handed to the table.
            if (index >= table->columnCount())
                return false;
            if (QTableWidgetItem *item = table->horizontalHeaderItem(index))
                item->setText(text);
            else
                table->setHorizontalHeaderItem(index, new QTableWidgetItem(text));
            return true;
        }
        // Other item views go through their model's header data, and the model's answer is the
        // result.
        if (auto *view = qobject_cast<QAbstractItemView *>(object); view && view->model())
            return view->model()->setHeaderData(index, Qt::Horizontal, text);
        return false;
    }
    if (collection == QLatin1String("Items")) {
        // Each kind checks the index against its own count; an index out of range falls through to
        // the next kind and at last fails. A tree item's text goes to its column 0.
        if (auto *combo = qobject_cast<QComboBox *>(object); combo && index < combo->count()) {
            combo->setItemText(index, text);
            return true;
        }
        if (auto *list = qobject_cast<QListWidget *>(object); list && index < list->count()) {
            list->item(index)->setText(text);
            return true;
        }
        if (auto *tree = qobject_cast<QTreeWidget *>(object);
            tree && index < tree->topLevelItemCount()) {
            tree->topLevelItem(index)->setText(0, text);
            return true;
        }
    }
    return false;
}

} // namespace

ApplyReport applyLanguageTable(QWidget *window, const LanguageTable &table, int language)
{
    ApplyReport report;
    // A null window or a language outside the valid range returns an empty report, which looks
    // like a fully applied table.
    if (!window || !isValidLanguage(language))
        return report;
    // For List.Columns[2].Caption this gives name List, collection Columns, index 2 and property
    // Caption; any other shape is unsupported.
    static const QRegularExpression collectionKey(
        QStringLiteral(R"(^([^.\[]+)\.([^.\[]+)\[(\d+)\]\.(\w+)$)"));
    // Only these sections reach controls; the remaining sections are not touched here.
    const QList<Section> applied
        = {Section::Captions,   Section::Hints,        Section::Fonts,
           Section::MultiLines, Section::OtherStrings, Section::Collections};
    for (const Section section : applied) {
        for (const QString &key : table.keys(section)) {
            const QString text = table.text(section, key, language);
            const QString where = sectionName(section) + u':' + key;
            // The control part of the key, and what follows it.
            QString name = key;
            QString property;
            QString collection;
            int index = -1;
            if (section == Section::Collections) {
                const QRegularExpressionMatch match = collectionKey.match(key);
                if (!match.hasMatch()) {
                    report.unsupported.append(where);
                    continue;
                }
                name = match.captured(1);
                collection = match.captured(2);
                index = match.captured(3).toInt();
                property = match.captured(4);
            } else if (section == Section::MultiLines || section == Section::OtherStrings) {
                // Combo.Items splits into name Combo and property Items at the first dot; a key
                // with no dot, or one that starts with a dot, is unsupported.
                const qsizetype dot = key.indexOf(u'.');
                if (dot <= 0) {
                    report.unsupported.append(where);
                    continue;
                }
                name = key.left(dot);
                property = key.mid(dot + 1);
            }
            const QList<QObject *> targets = findTargets(window, name);
            // Missing is checked before an empty text is skipped, so an absent control is reported
            // even when this language has no text for it.
            if (targets.isEmpty()) {
                report.missing.append(where);
                continue;
            }
            // An empty text leaves the control unchanged and counts as neither missing nor
            // unsupported.
            if (text.isEmpty())
                continue;
            // Every matching target gets the text; the key is unsupported only when none of them
            // took it.
            bool done = false;
            for (QObject *target : targets) {
                switch (section) {
                case Section::Captions:
                    // target == window is the flag that makes setCaption set a window title.
                    done |= setCaption(target, target == window, text);
                    break;
                case Section::Hints:
                    done |= setHint(target, text);
                    break;
                case Section::Fonts:
                    done |= setFontFamily(target, text);
                    break;
                case Section::MultiLines:
                    done |= setList(target, property, text);
                    break;
                case Section::OtherStrings:
                    done |= setNamedProperty(target, property, text);
                    break;
                case Section::Collections:
                    done |= setCollectionItem(target, collection, index, property, text);
                    break;
                default:
                    break;
                }
            }
            if (!done)
                report.unsupported.append(where);
        }
    }
    return report;
}

ApplyReport applyLanguageTable(QWidget *window, const LanguageTable &table)
{
    // LanguageDispatcher sets its active language on every table it holds, so for those tables
    // this is the active language.
    return applyLanguageTable(window, table, table.language());
}

} // namespace I18n
