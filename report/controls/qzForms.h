#pragma once

// The base of the library's own forms: a window that remembers where it stood. Its placement
// ("left|top|right|bottom|maximized") is kept in the section "FormPlacement" of the
// application's INI file under the form's WindowID, and it always comes back on a visible
// part of the screen.

#include <QDialog>

class TqzForm : public QDialog {
    Q_OBJECT
public:
    explicit TqzForm(QWidget* parent = nullptr);

    bool SavePosToIni = false;
    // The stored text, or the class name when empty.
    QString WindowID() const;
    void SetWindowID(const QString& id) { m_windowID = id; }
    QString PrintID() const;
    void SetPrintID(const QString& id) { m_printID = id; }

    // An empty placement is read from the application INI file.
    void LoadPosition(const QString& placement = QString());
    void SavePosition();
    // Called on Ctrl+Alt+F12.
    virtual void HotKeyAction() {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Sizeable() const;
    QString m_windowID;
    QString m_printID;
    bool m_placed = false;
};

// The library-wide application INI name that a host may set; empty: the program INI
// (beside the program, else in the user's settings folder).
QString& AppIniName();
QString GetAppIni();

// Keep a dialog's placement, under its object name, in the INI file beside the program.
void RestoreFormPlacement(QWidget* form);
void StoreFormPlacement(const QWidget* form);
