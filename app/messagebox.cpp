#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

class WidgetPrompter final : public MessagePrompter
{
public:
    void showNotice(const QString &text, const QString &title) override
    {
        QMessageBox::information(QApplication::activeWindow(), title, text, QMessageBox::Ok);
    }

    bool askYesNo(const QString &text, const QString &title) override
    {
        return QMessageBox::question(QApplication::activeWindow(), title, text,
                                     QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    }
};

WidgetPrompter widgetPrompter;
MessagePrompter *currentPrompter = &widgetPrompter;

void restoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void setMessagePrompter(MessagePrompter *prompter)
{
    currentPrompter = prompter ? prompter : &widgetPrompter;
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
