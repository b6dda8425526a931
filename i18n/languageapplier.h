#pragma once

#include "i18n/languagetable.h"

#include <QStringList>

class QObject;
class QWidget;

namespace I18n {

struct ApplyReport
{
    QStringList missing;     // "section:key" whose control is not in the window
    QStringList unsupported; // "section:key" whose control cannot take that kind of text
};

// Puts the texts of one language into the controls of a window, found by objectName (the
// window itself by its objectName or its class name):
//   stCaptions      label, button and action text; group box and menu title; the tab text of a
//                   tab page; the window title of the window itself (line edits are data)
//   stHints         tool tip (of a tab page: its tab's tool tip)
//   stFonts         font family
//   stMultiLines    "Control.Items" of combo boxes and item lists, "Control.Lines" of text edits
//   stOtherStrings  "Control.Property": the Qt string property of that name (first letter
//                   lower-cased), "Caption" and "Hint" as above
//   stCollections   "Control.Columns[i].Caption" header texts, "Control.Items[i].Caption"
// An empty text keeps the current value, so switching back restores only what the language
// has. The other sections feed code (messages, dialog words) or have no meaning in Qt
// (character sets: Qt text is Unicode).
ApplyReport applyLanguageTable(QWidget *window, const LanguageTable &table, int language);
// In the table's own (active) language.
ApplyReport applyLanguageTable(QWidget *window, const LanguageTable &table);

// The window an object belongs to, whose table reaches it; a pop-up menu belongs to the
// window of its owner.
QWidget *ownerWindow(QObject *object);

} // namespace I18n
