#pragma once

// "Define connection": the dialog in which the database editors choose a connection kind and
// fill in its settings through the kind's own settings frame. The dialog owns its connection;
// callers copy what they need before it goes.

#include <QDialog>

#include <memory>

class IConnectionFrame;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TConnection;

class TDefineConnectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TDefineConnectionForm(QWidget* parent = nullptr);
    ~TDefineConnectionForm() override;

    // Shows that kind with the connection's settings (copied; the given one is left alone).
    void SetConnection(const TConnection& connection);
    // The dialog's connection; nullptr before a kind is chosen.
    TConnection* Connection() const { return m_connection.get(); }
    IConnectionFrame* Frame() const { return m_frame.get(); }

    // Handlers (public so that tests drive the dialog as a user would).
    void eConnectionTypeChange();
    void btnOkClick();
    void btnTestClick();

    QLineEdit* eName = nullptr;
    QComboBox* eConnectionType = nullptr;
    QCheckBox* cbEncode = nullptr;
    QWidget* pConnection = nullptr;
    QPlainTextEdit* eDescription = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnTest = nullptr;

private:
    void FreeKind();

    std::unique_ptr<TConnection> m_connection;
    std::unique_ptr<IConnectionFrame> m_frame; // freed before the connection it shows
};
