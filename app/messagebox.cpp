/*
 * Routes both prompts through a global prompter pointer; by default it points at an implementation
 * built on QMessageBox. Button words come from stored texts that are applied to each new box.
 * Before either prompt, every stacked override cursor is popped, so the dialog appears with the
 * normal arrow.
 */
#include "app/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageButtonTexts buttonTexts;

void label(QMessageBox &box, QMessageBox::StandardButton which, const QString &text)
{
    if (!text.isEmpty())
        box.button(which)->setText(text);
}

class WidgetPrompter final : public MessagePrompter
{
public:
    void showNotice(const QString &text, const QString &title) override
    {
        // Parented to the active window, or to none when no window is active, so the box is modal
        // over what the user is looking at.
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        label(box, QMessageBox::Ok, buttonTexts.ok);
        box.exec();
    }

    bool askYesNo(const QString &text, const QString &title) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        // With Yes as the default button, Enter answers Yes.
        box.setDefaultButton(QMessageBox::Yes);
        label(box, QMessageBox::Yes, buttonTexts.yes);
        label(box, QMessageBox::No, buttonTexts.no);
        return box.exec() == QMessageBox::Yes;
    }
};

WidgetPrompter widgetPrompter;
MessagePrompter *currentPrompter = &widgetPrompter;

void restoreCursor()
{
    // Override cursors stack; the loop removes every level that nested busy sections set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void setMessagePrompter(MessagePrompter *prompter)
{
    currentPrompter = prompter ? prompter : &widgetPrompter;
}

void setMessageButtonTexts(const MessageButtonTexts &texts)
{
    buttonTexts = texts;
}

void ShowNotice(const QString &text, const QString &title)
{
    restoreCursor();
    currentPrompter->showNotice(text, title);
}

bool AskYesNo(const QString &text, const QString &title)
{
    restoreCursor();
    return currentPrompter->askYesNo(text, title);
}
