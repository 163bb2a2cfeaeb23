#pragma once

// The settings frames of the connection kinds share one shape: a heading, then labelled
// controls bound to the kind's stored properties. A frame is its constructor: the controls in
// order, each with the property it shows (ShowSettings) and sets (TakeSettings, in the same
// order, so a failing control leaves the ones after it alone).

#include "connections/OrvaneDatabaseConnection.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// A drop-down list that fills itself as it opens.
class TDropDownList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

class TConnectionFrame : public QWidget, public IConnectionFrame {
    Q_OBJECT
public:
    TConnectionFrame(TConnection& connection, const QString& heading, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void ShowSettings(const TConnection& connection) override;
    void TakeSettings(TConnection& connection) override;

    TConnection& Connection() const { return m_connection; }
    // The label shown beside a control, for the enabling rules.
    QLabel* LabelOf(QWidget* control) const;
    // Enables or disables the login controls (user name, password, save password) with
    // their labels; kinds whose login can come from elsewhere switch them with that choice.
    void EnableLogin(bool enabled);

protected:
    enum class TBind {
        Text,          // a text property as it is
        Integer,       // an integer property; the text through StrToInt
        CodedPassword, // the stored form is coded: shown decoded, taken encoded
    };
    QLineEdit* AddEdit(const char* name, const QString& label, const char* property,
                       TBind bind = TBind::Text, bool password = false);
    // An edit with a "..." button that opens a file dialog starting at the edit's text.
    QLineEdit* AddFileEdit(const char* name, const QString& label, const char* property,
                           const char* buttonName, const QString& filter);
    QCheckBox* AddCheck(const char* name, const QString& caption, const char* property);
    // An editable drop-down list bound to a text property.
    TDropDownList* AddEditableList(const char* name, const QString& label, const char* property);
    // A control the frame shows and takes itself.
    void AddRow(const QString& label, QWidget* control);
    // The coder of the kind's stored passwords (the connection coder; the report library's
    // kinds have a coder of their own).
    virtual QString DecodePassword(const QString& coded) const;
    virtual QString EncodePassword(const QString& plain) const;

    struct TBinding {
        QWidget* Control;
        QByteArray Property;
        TBind Bind;
    };
    std::vector<TBinding> m_bindings;

private:
    TConnection& m_connection;
    QFormLayout* m_form;
};

// Fills a database list from the server: the frame's settings into the connection, open, the
// names, close. A failed open is shown; a cancelled login shows nothing.
void FillDatabaseList(TConnectionFrame& frame, QComboBox& list,
                      const std::function<QStringList(TConnection&)>& names);

// The filter of a Windows file dialog ("Text|*.a;*.b|All|*.*") as Qt writes it.
QString QtFileFilter(const QString& windowsFilter);
