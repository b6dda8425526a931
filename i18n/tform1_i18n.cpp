// The main window's language switch: every open window at once, the captions that the tables do
// not hold, and the export of all tables.

#include "app/messagebox.h"
#include "app/tform1.h"
#include "i18n/languageapplier.h"
#include "i18n/languagedispatcher.h"
#include "i18n/outbarcaptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QListWidget>

#include <functional>

namespace {

class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(QObject *watched, std::function<void()> handler)
        : QObject(watched)
        , m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void TForm1::connectLanguage()
{
    connect(m_languages, &I18n::LanguageDispatcher::languageChanged, this,
            &TForm1::applyLanguageToWindows);
    // Only the user's pick: refilling the list on a switch changes the index too.
    if (auto *choice = findChild<QComboBox *>(QStringLiteral("CfgLang")))
        connect(choice, &QComboBox::activated, this, &TForm1::CfgLangChange);
    if (auto *label = findChild<QLabel *>(QStringLiteral("CfgLangLabel")))
        new DoubleClickFilter(label, [this] { CfgLangLabelDblClick(); });
}

void TForm1::applyLanguageToWindows()
{
    // Whatever windows exist now, each by its class name (or object name) when it has a table:
    // windows added later need no list here.
    QList<QWidget *> windows{this};
    for (QWidget *child : findChildren<QWidget *>())
        if (child->isWindow())
            windows.append(child);
    const int language = m_languages->activeLanguage();
    for (QWidget *window : windows) {
        const I18n::LanguageTable *table
            = m_languages->table(QString::fromLatin1(window->metaObject()->className()));
        if (!table && !window->objectName().isEmpty())
            table = m_languages->table(window->objectName());
        if (table)
            I18n::applyLanguageTable(window, *table, language);
    }
    siLang1ChangeLanguage();
}

void TForm1::CfgLangChange()
{
    const auto *choice = findChild<QComboBox *>(QStringLiteral("CfgLang"));
    if (!choice)
        return;
    const int language = choice->currentIndex() + 1;
    // A failure leaves the windows as far as they were translated.
    if (language == m_languages->activeLanguage())
        applyLanguageToWindows();
    else
        setActiveLanguage(language);
    if (auto *status = findChild<QLabel *>(QStringLiteral("CfgStatus")))
        status->setText(QStringLiteral(" "));
}

void TForm1::siLang1ChangeLanguage()
{
    const int language = m_languages->activeLanguage();
    if (auto *timer = findChild<QCheckBox *>(QStringLiteral("TimerAktiv")))
        timer->setFixedWidth(I18n::timerAktivWidth(language));
    // Qt text is Unicode: the character sets of the lists and the font swap that served them
    // have nothing to do.
    const I18n::LanguageTable *main = m_languages->table(QStringLiteral("TForm1"));
    const QString czechNetwork
        = main ? main->text(I18n::Section::Captions, QStringLiteral("TabCfgLan"), 8) : QString();
    for (const I18n::OutBarCaption &caption : I18n::outBarCaptions(language, czechNetwork)) {
        auto *list = findChild<QListWidget *>(caption.list);
        if (list && caption.item < list->count() && !caption.caption.isEmpty())
            list->item(caption.item)->setText(caption.caption);
    }
}

void TForm1::CfgLangLabelDblClick()
{
    const QString path = AppDir + QStringLiteral("zrm_lang.csv");
    QString error;
    // Written whole or not at all; the notice names the file really written.
    if (m_languages->exportToFile(path, &error))
        ShowNotice(
            QStringLiteral("Language file '%1' created!").arg(QDir::toNativeSeparators(path)));
    else
        ShowNotice(QStringLiteral("Language file not written: %1").arg(error));
}
