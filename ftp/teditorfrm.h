#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;

// Views or edits a local text file (a box file is fetched into a temporary file first). Reads
// CR LF, LF and CR line ends; saves every line with LF. OK result: changed and saved.
class TEditorFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditorFrm(QWidget *parent = nullptr);

    void FormShow();
    void Speichern1Click();
    void Beenden1Click();
    void Auswhlen1Click();
    // Whether the window may close now; asks before dropping changes.
    bool FormCloseQuery();

    QString EditorTitle;
    QString EditorFile;
    bool ViewOnly = true;

    QMenuBar *MainMenu1;
    QMenu *Datei1, *Bearbeiten1, *Schriftart1;
    QAction *Speichern1, *Beenden1, *Kopieren1, *Einfgen1, *Auswhlen1;
    QPlainTextEdit *Memo1;
    QStatusBar *StatusBar1;

    // The font chooser; tests answer it. False: cancelled.
    std::function<bool(QFont &)> ChooseFont;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closing = false; // the result is set; no second question
};
