#pragma once

#include "settings/channellists.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class TSetEditFrm;
}

// The settings editor: the services of a settings folder, the user's bouquets and the timer
// list, kept as the box's lines (Settings::ChannelLists, Settings::TimerList). Every list on
// screen is rebuilt from those lines after each change, and each row carries the line it
// stands for, so an action always hits the row the user sees.
class TSetEditFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TSetEditFrm(QWidget *parent = nullptr);
    ~TSetEditFrm() override;

    void setLanguages(const I18n::LanguageDispatcher *languages) { m_languages = languages; }
    const Ui::TSetEditFrm &widgets() const { return *m_ui; }

    QString SettingsFolder; // the three files; set before showing
    QString SettingsName;
    int SrvTypeFilter = 0; // 0 TV, 1 radio, 2 other; kept between showings
    int SrvSortColumn = 0;
    bool SrvModified = false;
    bool FavModified = false;
    bool TimerModified = false;
    Settings::ChannelLists Lists;
    Settings::TimerList Timers;

    // Row data of the lists.
    static constexpr int numberRole = Qt::UserRole;       // SrvListe, USListe: service number
    static constexpr int lineRole = Qt::UserRole + 1;     // UBListe: head line; USListe: entry
    static constexpr int positionRole = Qt::UserRole + 2; // USListe: index among the entries

    // Handlers.
    void FormShow();
    bool LoadSettings();
    void LoadTimers();
    void WriteSettings();
    void WriteTimers();
    void SrvTypeClick(int tag);
    void SrvListeColumnClick(int column);
    void ReloadClick();
    void ReArrangeClick();
    void FilterONClick();
    void FilterChange();
    void FindNextClick();
    void UBListeClick();
    void UBListeEdited(QTreeWidgetItem *item);
    void UBListeDelete();
    void USListeDelete();
    void AddBouquetClick();
    void Edit1Click();
    void Del1Click();
    void EndeClick();
    // Drops, by row under the point (-1: below the last row).
    void dropOnUSListe(QTreeWidget *source, int targetRow);
    void dropOnUBListe(int targetRow);
    // Rename the service of the selected USListe row; `name` replaces the input dialog.
    void renameService(const std::function<bool(QString *)> &askName = {});

    void RebuildServices();
    void RebuildBouquets(int select = 0);
    void ShowBouquet();

signals:
    // A file was written: 0 favourites.txt, 1 services.dat, 2 timer-events.dat.
    void fileSaved(int restoreOption);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    QString text(const QString &key, const QString &german) const;
    qsizetype selectedHead() const;
    void sortServices();
    void setBusy(bool busy);

    std::unique_ptr<Ui::TSetEditFrm> m_ui;
    const I18n::LanguageDispatcher *m_languages = nullptr;
    QMenu *PopupBouquet;
    QAction *Neu1;
    QAction *Edit1;
    QAction *Del1;
    bool m_busy = false;
    bool m_filling = false;
};
