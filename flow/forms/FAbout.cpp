/*
 * Builds and shows the modal About dialog. The TAboutForm constructor only lays out and translates
 * an empty form; CreateAboutBox then fills in what depends on the product, and ShowAboutBox runs
 * the result and destroys it. The link is an ordinary label: the form filters its events, and a
 * mouse release opens the address held in m_webPage.
 */
#include "FAbout.h"

#include "core/qzTranslate.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The product's web page is a setting of the build.
#ifndef OF_PRODUCT_WEB_PAGE
#define OF_PRODUCT_WEB_PAGE "https://www.orvaneflow.example/"
#endif

// The macro must expand to a string literal, because QStringLiteral accepts nothing else.
QString ProductWebPage() {
    return QStringLiteral(OF_PRODUCT_WEB_PAGE);
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignTop);
    layout->addWidget(Image1);
    auto* text = new QVBoxLayout();
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);
    lblLink = new QLabel(this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    QFont underlined = lblLink->font();
    underlined.setUnderline(true);
    lblLink->setFont(underlined);
    // A label draws its text in the WindowText role, so the link borrows the theme's highlight
    // colour instead of a fixed blue.
    QPalette palette = lblLink->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    lblLink->setPalette(palette);
    lblLink->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal; the filter lets eventFilter see the label's mouse events
    // first.
    lblLink->installEventFilter(this);
    lblLine1 = new QLabel(this);
    lblLine1->setObjectName(QStringLiteral("lblLine1"));
    lblLine2 = new QLabel(this);
    lblLine2->setObjectName(QStringLiteral("lblLine2"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    text->addWidget(lblVersion);
    text->addWidget(lblLink);
    text->addWidget(lblLine1);
    text->addWidget(lblLine2);
    text->addStretch(1);
    text->addWidget(btnOk, 0, Qt::AlignRight);
    layout->addLayout(text, 1);
    TranslateForm(this);
}

// Returning true consumes the release; other events go on to the base class. Any mouse button
// counts as a click.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblLink && event->type() == QEvent::MouseButtonRelease) {
        lblLinkClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// With an empty address the click does nothing.
void TAboutForm::lblLinkClick() {
    if (!m_webPage.isEmpty())
        QDesktopServices::openUrl(QUrl(m_webPage));
}

TAboutForm* CreateAboutBox(const QString& productName, const QString& webPage, const QString& line1,
                           const QString& line2, QWidget* parent) {
    auto* form = new TAboutForm(parent);
    // The translated key includes the trailing space, so the name can follow directly: "About "
    // and "Flow" give "About Flow".
    form->setWindowTitle(TranslateText(QStringLiteral("About ")) + productName);
    FitTitle(form);
    // Without an application icon Image1 stays an empty label.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        form->Image1->setPixmap(icon.pixmap(48, 48));
    // Programs here carry no version resource: the version is the build's.
    form->lblVersion->setText(productName + QLatin1Char(' ') + QStringLiteral(OF_VERSION_TEXT));
    form->lblLink->setText(productName + TranslateText(QStringLiteral(" on internet")));
    form->lblLine1->setText(line1);
    form->lblLine2->setText(line2);
    form->SetWebPage(webPage);
    return form;
}

void ShowAboutBox(const QString& productName, const QString& webPage, const QString& line1,
                  const QString& line2, QWidget* parent) {
    // The pointer owns the form even when it has a parent: deleting a child first removes it from
    // its parent, so it is not deleted twice.
    std::unique_ptr<TAboutForm> form(CreateAboutBox(productName, webPage, line1, line2, parent));
    form->exec();
}
