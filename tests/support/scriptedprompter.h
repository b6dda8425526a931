#pragma once

#include "app/messagebox.h"

#include <QList>
#include <QString>

// Answers the program's message boxes in tests and remembers what they showed.
class ScriptedPrompter : public MessagePrompter
{
public:
    struct Shown
    {
        QString text;
        QString title;
        bool question;
    };

    ScriptedPrompter() { setMessagePrompter(this); }
    ~ScriptedPrompter() override { setMessagePrompter(nullptr); }

    // Answers for the coming questions, in order; an unplanned question is answered No.
    void setNextAnswers(const QList<bool> &answers) { m_answers = answers; }

    void showNotice(const QString &text, const QString &title) override
    {
        shown.append({text, title, false});
    }

    bool askYesNo(const QString &text, const QString &title) override
    {
        shown.append({text, title, true});
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }

    QList<Shown> shown;

private:
    QList<bool> m_answers;
};
