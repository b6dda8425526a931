#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Asks Ja / Alle / Nein before a file is overwritten or deleted. Every button closes the dialog
// with the OK result; the answer is in OverwriteAnswer.
namespace I18n {
class LanguageDispatcher;
}

class TOverwriteDlg : public QDialog
{
    Q_OBJECT

public:
    enum Answer { AnswerNo = 0, AnswerYes = 1, AnswerAll = 2 };

    explicit TOverwriteDlg(QWidget *parent = nullptr);

    void FormShow();
    // Where the question's text comes from in the active language; without it, German.
    void setLanguages(const I18n::LanguageDispatcher *languages) { m_languages = languages; }

    bool DeleteMode = false;
    int OverwriteAnswer = AnswerNo;

    QLabel *Label1;
    QLabel *Datei;
    QLabel *Label2;
    QPushButton *OKBtn;
    QPushButton *AlleBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void answer(int value);

    const I18n::LanguageDispatcher *m_languages = nullptr;
};
