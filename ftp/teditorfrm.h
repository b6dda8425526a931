#pragma once

#include <QDialog>

// Views or edits a text file.
class TEditorFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditorFrm(QWidget *parent = nullptr);
};
