#pragma once

// The About box: the product's name and version and a link to its web page.

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QString WebPage() const { return m_webPage; }
    void SetWebPage(const QString& address) { m_webPage = address; }
    void lblLinkClick();

    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblLink = nullptr;
    QLabel* lblLine1 = nullptr;
    QLabel* lblLine2 = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_webPage;
};

// The product's web page unless the build names another.
QString ProductWebPage();

// Fills a new About box; ShowAboutBox shows it modally and frees it.
TAboutForm* CreateAboutBox(const QString& productName, const QString& webPage,
                           const QString& line1, const QString& line2, QWidget* parent = nullptr);
void ShowAboutBox(const QString& productName, const QString& webPage, const QString& line1,
                  const QString& line2, QWidget* parent = nullptr);
