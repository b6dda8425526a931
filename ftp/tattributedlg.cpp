/*
 * Builds the permission dialog: a grid of nine checkboxes with columns owner, group and other and
 * rows read, write and execute, a panel showing the three-digit value, preset buttons and
 * OK/Abbrechen. AttrValue is the state they share: showing the dialog loads it into the boxes
 * through FormShow() and loadBoxes(), each click rebuilds it from the boxes, and a preset replaces
 * it and reloads the boxes.
 */
#include "ftp/tattributedlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TAttributeDlg::TAttributeDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAttributeDlg"));
    setWindowTitle(QStringLiteral("File Attribute"));
    setModal(true);
    resize(260, 200);

    auto *grid = new QGridLayout(this);
    const char *columns[] = {"Owner", "Group", "Other"};
    const char *rows[] = {"Read", "Write", "Execute"};
    for (int c = 0; c < 3; ++c) {
        auto *label = new QLabel(QString::fromLatin1(columns[c]), this);
        label->setObjectName(QStringLiteral("Lbl%1").arg(QString::fromLatin1(columns[c])));
        grid->addWidget(label, 0, c + 1, Qt::AlignCenter);
    }
    // Indexed by row then column here, while box() indexes by column then bit; the member name's
    // letter is the column (A owner, B group, C other) and its number the bit.
    QCheckBox **boxes[3][3] = {{&A4, &B4, &C4}, {&A2, &B2, &C2}, {&A1, &B1, &C1}};
    const int bits[] = {4, 2, 1};
    for (int r = 0; r < 3; ++r) {
        auto *label = new QLabel(QString::fromLatin1(rows[r]), this);
        label->setObjectName(QStringLiteral("Lbl%1").arg(QString::fromLatin1(rows[r])));
        grid->addWidget(label, r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto *check = new QCheckBox(this);
            // The object name matches the member: "B2" is the group's write box.
            check->setObjectName(QStringLiteral("%1%2").arg(QChar('A' + c)).arg(bits[r]));
            *boxes[r][c] = check;
            grid->addWidget(check, r + 1, c + 1, Qt::AlignCenter);
            connect(check, &QCheckBox::clicked, this, &TAttributeDlg::CheckBoxClick);
        }
    }
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    grid->addWidget(Panel1, 4, 1, 1, 3);

    auto *presets = new QHBoxLayout;
    const std::pair<QPushButton **, int> values[] = {{&VA1, 777}, {&VA2, 755}, {&VA3, 644}};
    int index = 1;
    for (const auto &[button, value] : values) {
        *button = new QPushButton(QString::number(value), this);
        (*button)->setObjectName(QStringLiteral("VA%1").arg(index++));
        (*button)->setProperty("tag", value);
        presets->addWidget(*button);
        // Each button's lambda captures its own value, 777, 755 or 644.
        connect(*button, &QPushButton::clicked, this, [this, value] { PresetClick(value); });
    }
    grid->addLayout(presets, 5, 0, 1, 4);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 6, 0, 1, 4);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox *TAttributeDlg::box(int column, int bit) const
{
    QCheckBox *const table[3][3] = {{A4, A2, A1}, {B4, B2, B1}, {C4, C2, C1}};
    // Any bit other than 4 or 2 maps to the execute row.
    return table[column][bit == 4 ? 0 : bit == 2 ? 1 : 2];
}

void TAttributeDlg::showEvent(QShowEvent *event)
{
    // FormShow() runs before the base showEvent, so the boxes hold AttrValue before the dialog
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TAttributeDlg::FormShow()
{
    // A listed value such as 44 (owner digit 0) has lost its leading zero.
    if (AttrValue.size() < 3)
        AttrValue = QStringLiteral("644");
    loadBoxes();
}

void TAttributeDlg::loadBoxes()
{
    // The flag is set around the box updates so that CheckBoxClick leaves AttrValue alone while it
    // is being loaded.
    m_updating = true;
    for (int column = 0; column < 3; ++column) {
        // A column past the end of AttrValue counts as digit 0 and clears its three boxes; "7"
        // checks all three boxes of its column.
        const int digit = column < AttrValue.size() ? AttrValue.at(column).unicode() - '0' : 0;
        for (int bit : {1, 2, 4})
            box(column, bit)->setChecked(digit & bit);
    }
    Panel1->setText(AttrValue);
    m_updating = false;
}

void TAttributeDlg::CheckBoxClick()
{
    if (m_updating)
        return;
    QString value;
    for (int column = 0; column < 3; ++column) {
        int digit = 0;
        for (int bit : {1, 2, 4})
            digit += box(column, bit)->isChecked() ? bit : 0;
        // Owner read and write, group read and other read give "644".
        value += QChar('0' + digit);
    }
    AttrValue = value;
    Panel1->setText(AttrValue);
}

void TAttributeDlg::PresetClick(int value)
{
    // The preset replaces the value first; loadBoxes() then sets the boxes and the panel from it.
    AttrValue = QString::number(value);
    loadBoxes();
}
