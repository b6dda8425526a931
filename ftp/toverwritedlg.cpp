/*
 * Asks whether one file may be overwritten or deleted. Each show resets the answer to Nein, makes
 * Ja the default and focused button again, and fills in the question from the language table for
 * this dialog's object name, or German when there is none. Each of the three buttons stores its
 * answer in OverwriteAnswer and then accepts. Callers therefore read OverwriteAnswer and not the
 * exec() result.
 */
#include "ftp/toverwritedlg.h"

#include "i18n/languagedispatcher.h"
#include "i18n/languagetable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TOverwriteDlg::TOverwriteDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TOverwriteDlg"));
    setWindowTitle(QStringLiteral("Datei Operation"));
    setModal(true);
    resize(380, 140);

    Label1 = new QLabel(QStringLiteral("Datei:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Datei = new QLabel(this);
    Datei->setObjectName(QStringLiteral("Datei"));
    // Plain text, so a file name that contains characters such as "<" is shown exactly as it is.
    Datei->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    OKBtn = new QPushButton(QStringLiteral("&Ja"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    AlleBtn = new QPushButton(QStringLiteral("&Alle"), this);
    AlleBtn->setObjectName(QStringLiteral("AlleBtn"));
    CancelBtn = new QPushButton(QStringLiteral("&Nein"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Datei, 0, 1);
    // The question spans both columns, under the label and the file name.
    grid->addWidget(Label2, 1, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {OKBtn, AlleBtn, CancelBtn})
        buttons->addWidget(button);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(OKBtn, &QPushButton::clicked, this, [this] { answer(AnswerYes); });
    connect(AlleBtn, &QPushButton::clicked, this, [this] { answer(AnswerAll); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { answer(AnswerNo); });
}

void TOverwriteDlg::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
    OKBtn->setFocus(); // after the show: the window would give focus back to the last button
}

void TOverwriteDlg::FormShow()
{
    // Escape and the title bar close the dialog without passing through answer(), so in that case
    // the caller reads this reset value, Nein.
    OverwriteAnswer = AnswerNo;
    // Return means "Ja" every time: after "Alle" was clicked once, the reused dialog would
    // otherwise keep that button focused, and one Return could overwrite two files.
    for (QPushButton *button : {AlleBtn, CancelBtn})
        button->setDefault(false);
    OKBtn->setDefault(true);
    OKBtn->setFocus();
    const QString key = DeleteMode ? QStringLiteral("WillDelete") : QStringLiteral("WillOverwrite");
    QString text;
    if (m_languages) {
        // The table is looked up by the object name, "TOverwriteDlg", and asked for the WillDelete
        // or WillOverwrite text, depending on DeleteMode.
        if (const I18n::LanguageTable *table = m_languages->table(objectName()))
            text = table->GetText(key);
    }
    if (text.isEmpty()) // no table loaded: the German text
        text = DeleteMode ? QStringLiteral("wird gelöscht!  Sind Sie sicher?")
                          : QStringLiteral("existiert bereits!  Überschreiben?");
    Label2->setText(text);
}

void TOverwriteDlg::answer(int value)
{
    OverwriteAnswer = value;
    accept();
}
