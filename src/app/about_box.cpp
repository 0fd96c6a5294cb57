/*
 * Builds the modal About box and shows it. The constructor creates the widgets, lays them out in
 * two columns, fills them through FormCreate and only then measures them in fitContents, because
 * the height depends on the texts. ShowAboutBox runs the whole sequence: construct, load the
 * history file, centre over the parent, then enter the dialog's own event loop.
 */
#include "app/about_box.h"

#include "app/app_icon.h"
#include "app/app_title.h"
#include "app/program_files.h"
#include "app/system_facts.h"
#include "platform/apperror.h"
#include "platform/richtext/richtext.h"
#include "platform/services/clock.h"
#include "platform/versioninfo/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

namespace gpc {

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The size set here is the starting one; fitContents replaces it at the end of the
    // constructor, once the labels have their texts.
    setObjectName(QStringLiteral("fmAbout"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(DesignSize);
    // A thin border in place of the dialog frame.
    auto* border = new QFrame(this);
    border->setFrameShape(QFrame::Box);
    border->setGeometry(rect());
    // The border covers the whole box and is raised above the other widgets below, so without this
    // attribute it would take the clicks meant for the button and the history text.
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_border = border;

    lbAppName = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(10);
    lbAppName->setFont(bold);
    lbAppName->setWordWrap(true);
    lbYears = new QLabel(this);
    AppImg = new QLabel(this);
    AppImg->setFixedSize(100, 100);
    AppImg->setAlignment(Qt::AlignCenter);
    AppImg->setAttribute(Qt::WA_TranslucentBackground);
    edHistory = new QTextBrowser(this);
    edHistory->setFixedSize(259, 112);
    edHistory->setReadOnly(true);
    lbAbout = new QLabel(this);
    lbAbout->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("Your IP Address"), this);
    Label1->setAlignment(Qt::AlignCenter);
    edIPAdd = new QLineEdit(this);
    edIPAdd->setReadOnly(true);
    edIPAdd->setFrame(false);
    edIPAdd->setAlignment(Qt::AlignCenter);
    edIPAdd->setFixedWidth(110);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    lbUserName = new QLabel(panel);
    lbCompanyName = new QLabel(panel);
    lbProductID = new QLabel(panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(6, 3, 6, 3);
    panelLayout->setSpacing(1);
    auto* licensed = new QLabel(QStringLiteral("This product is licensed to:"), panel);
    panelLayout->addWidget(licensed);
    panelLayout->addWidget(lbUserName);
    panelLayout->addWidget(lbCompanyName);
    panelLayout->addWidget(lbProductID);
    OS = new QLabel(this);
    OS->setWordWrap(true);
    lbMemAvailable = new QLabel(QStringLiteral("Memory Available to Windows:"), this);
    PhysMem = new QLabel(this);
    PhysMem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* left = new QVBoxLayout;
    left->addWidget(AppImg, 0, Qt::AlignHCenter);
    left->addWidget(lbAbout);
    left->addSpacing(12);
    left->addWidget(Label1);
    left->addWidget(edIPAdd, 0, Qt::AlignHCenter);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(lbAppName);
    right->addWidget(lbYears);
    right->addWidget(edHistory);
    right->addWidget(panel);
    right->addWidget(OS);
    auto* memory = new QHBoxLayout;
    memory->addWidget(lbMemAvailable);
    memory->addWidget(PhysMem, 1);
    right->addLayout(memory);
    right->addStretch();
    right->addWidget(BtnOk, 0, Qt::AlignRight);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(10, 8, 10, 8);
    main->addLayout(left);
    main->addLayout(right, 1);
    border->raise();

    FormCreate();
    fitContents();
}

void TfmAbout::fitContents()
{
    // Applies pending layout changes first, so that the height asked for next reflects the texts
    // just set.
    layout()->activate();
    const int height = hasHeightForWidth() ? heightForWidth(DesignSize.width()) : sizeHint().height();
    // The width stays fixed and the design height is a minimum: contents needing 330 pixels give
    // 410 x 330, contents needing 250 give 410 x 292.
    setFixedSize(DesignSize.width(), std::max(DesignSize.height(), height));
}

// QDialog routes both Escape and a close request through reject(), so the empty body keeps the box
// open; BtnOk ends it through accept() instead.
void TfmAbout::reject() {}

void TfmAbout::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The border is in no layout, so it has to follow each change of size by hand.
    m_border->setGeometry(rect());
}

void TfmAbout::FormCreate()
{
    const QString title = applicationTitle();
    // The whole name, on two lines where one is too short.
    lbAppName->setText(title);
    lbAppName->setToolTip(title);
    edIPAdd->setText(GetLocalIPAddress());
    edHistory->setToolTip(title + QStringLiteral(" History"));
    // The second year comes from the program's clock, so in 2025 the label reads 2012-2025.
    lbYears->setText(QStringLiteral("Copyright \u00A9 %1-%2").arg(2012).arg(currentDateTime().date().year()));
    // The creator, company and version texts are read from the running executable's own file.
    const QString self = QCoreApplication::applicationFilePath();
    lbUserName->setText(GetVersionInfoValue(QStringLiteral("CreatedBy"), self));
    lbCompanyName->setText(GetVersionInfoValue(QStringLiteral("CompanyName"), self));
    GetOSVersionText(OS);
    GetVolumeSerialText(QStringLiteral("/"), lbProductID);
    GetPhysicalMemoryText(PhysMem);
    lbAbout->setText(GetVersionString(self));
    AppImg->setPixmap(applicationPixmap(100));
}

void TfmAbout::loadHistory(const QString& path)
{
    QFile file(path);
    // A failed open raises before the history box is touched, with the path and the system's
    // reason in the message.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    edHistory->setHtml(richTextToHtml(file.readAll()));
}

void ShowAboutBox(const QString& fileName, QWidget* parent)
{
    // The box lives on the stack, so an exception from loadHistory destroys it before it was ever
    // shown.
    TfmAbout box(parent);
    box.loadHistory(programFilePath(fileName));
    if (parent) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        // The size is final after the constructor, so half of it can be subtracted here: a parent
        // centred at (800, 500) puts a 410 x 292 box at (595, 354).
        box.move(centre - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

} // namespace gpc
