#pragma once

#include <QDialog>
#include <QString>

// Edits services, bouquets and timers of a settings folder.
class TSetEditFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TSetEditFrm(QWidget *parent = nullptr);

    QString SettingsFolder; // the three files; set before showing
    QString SettingsName;

signals:
    // A file was written: 0 favourites.txt, 1 services.dat, 2 timer-events.dat.
    void fileSaved(int restoreOption);
};
