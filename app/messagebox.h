#pragma once

#include <QString>

class QWidget;

// The program's only two message boxes. Both go through one replaceable prompter, so tests
// answer them and read what was shown.
class MessagePrompter
{
public:
    virtual ~MessagePrompter() = default;
    virtual void showNotice(const QString &text, const QString &title) = 0;
    virtual bool askYesNo(const QString &text, const QString &title) = 0;
};

// nullptr restores the real message boxes.
void setMessagePrompter(MessagePrompter *prompter);

// The words on the buttons of the real message boxes, in the active language ("&Ja",
// "&Nein", "OK"); an empty word keeps Qt's own.
struct MessageButtonTexts
{
    QString yes;
    QString no;
    QString ok;
};
void setMessageButtonTexts(const MessageButtonTexts &texts);

// Modal information box with OK; the cursor goes back to the arrow first.
void ShowNotice(const QString &text, const QString &title = QStringLiteral("Hinweis"));
// Modal question with Yes and No; true exactly when Yes was pressed.
bool AskYesNo(const QString &text, const QString &title = QStringLiteral("Frage:"));
