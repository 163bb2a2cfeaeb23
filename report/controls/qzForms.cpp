/*
 * Gives a dialog a remembered place: the first show applies the stored placement text and an
 * accepted close writes it back, both only while SavePosToIni is set. WindowID is the key for
 * reading and writing alike, so it has to be settled before the first show. The two free functions
 * at the end use GetIniFileName directly and so ignore a name set through AppIniName.
 */
#include "qzForms.h"

#include "core/qzIniUtils.h"
#include "ui/qzWindowUtils.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {

const QString PlacementSection = QStringLiteral("FormPlacement");

} // namespace

QString& AppIniName() {
    static QString name;
    return name;
}

QString GetAppIni() {
    return AppIniName().isEmpty() ? GetIniFileName() : AppIniName();
}

TqzForm::TqzForm(QWidget* parent) : QDialog(parent) {}

QString TqzForm::WindowID() const {
    return m_windowID.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_windowID;
}

QString TqzForm::PrintID() const {
    return m_printID.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_printID;
}

// Equal minimum and maximum sizes mean a fixed size; LoadPosition then restores the place alone.
bool TqzForm::Sizeable() const {
    return minimumSize() != maximumSize();
}

void TqzForm::LoadPosition(const QString& placement) {
    QString text = placement;
    if (text.isEmpty())
        text = ReadIniString(GetAppIni(), PlacementSection, WindowID(), QString());
    if (text.isEmpty())
        return;
    if (Sizeable()) {
        SetFormPlacement(this, text);
        return;
    }
    // A form of fixed size takes only its place.
    const QStringList parts = QString(text).replace(QLatin1Char(';'), QLatin1Char('|')).split('|');
    // With "120|80|620|480|0" the form moves to 120, 80. A missing or non-numeric part leaves its
    // flag false and the form where it is.
    bool okLeft = false, okTop = false;
    const int left = parts.value(0).trimmed().toInt(&okLeft);
    const int top = parts.value(1).trimmed().toInt(&okTop);
    if (okLeft && okTop) {
        move(left, top);
        KeepOnScreen(this);
    }
}

void TqzForm::SavePosition() {
    WriteIniString(GetAppIni(), PlacementSection, WindowID(), GetFormPlacement(this));
}

void TqzForm::showEvent(QShowEvent* event) {
    // Only the first show places the form; later shows keep where the user put it.
    if (SavePosToIni && !m_placed)
        LoadPosition();
    m_placed = true;
    QDialog::showEvent(event);
}

// The base handler runs first because it can refuse the close, and a refused close stores nothing.
void TqzForm::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    if (event->isAccepted() && SavePosToIni)
        SavePosition();
}

void TqzForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F12 &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
            (Qt::ControlModifier | Qt::AltModifier)) {
        HotKeyAction();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RestoreFormPlacement(QWidget* form) {
    LoadFormPlacement(form, GetIniFileName());
}

void StoreFormPlacement(const QWidget* form) {
    SaveFormPlacement(form, GetIniFileName());
}
