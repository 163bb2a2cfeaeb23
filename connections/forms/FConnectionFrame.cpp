#include "FConnectionFrame.h"

#include "connections/qzConnectionCoder.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString QtFileFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The caption already names the patterns in brackets.
        filters << (parts[i].contains(QLatin1Char('('))
                        ? parts[i]
                        : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

TConnectionFrame::TConnectionFrame(TConnection& connection, const QString& heading, QWidget* parent)
    : QWidget(parent), m_connection(connection) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    layout->addStretch();
}

QLabel* TConnectionFrame::LabelOf(QWidget* control) const {
    return qobject_cast<QLabel*>(
        m_form->labelForField(control->parentWidget() != this ? control->parentWidget() : control));
}

void TConnectionFrame::EnableLogin(bool enabled) {
    for (const char* name : {"eUserName", "ePassword", "cbSavePassword"}) {
        QWidget* control = findChild<QWidget*>(QLatin1String(name));
        control->setEnabled(enabled);
        if (QLabel* label = LabelOf(control))
            label->setEnabled(enabled);
    }
}

void TConnectionFrame::AddRow(const QString& label, QWidget* control) {
    auto* l = new QLabel(label, this);
    l->setBuddy(control);
    m_form->addRow(l, control);
}

QLineEdit* TConnectionFrame::AddEdit(const char* name, const QString& label, const char* property,
                                     TBind bind, bool password) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    AddRow(label, edit);
    m_bindings.push_back({edit, property, bind});
    return edit;
}

QLineEdit* TConnectionFrame::AddFileEdit(const char* name, const QString& label,
                                         const char* property, const char* buttonName,
                                         const QString& filter) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(QLatin1String(name));
    auto* button = new QPushButton(QStringLiteral("..."), row);
    button->setObjectName(QLatin1String(buttonName));
    h->addWidget(edit);
    h->addWidget(button);
    auto* l = new QLabel(label, this);
    l->setBuddy(edit);
    m_form->addRow(l, row);
    connect(button, &QPushButton::clicked, this, [this, edit, filter] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), edit->text(), QtFileFilter(filter));
        if (!file.isEmpty())
            edit->setText(file);
    });
    m_bindings.push_back({edit, property, TBind::Text});
    return edit;
}

QCheckBox* TConnectionFrame::AddCheck(const char* name, const QString& caption,
                                      const char* property) {
    auto* check = new QCheckBox(caption, this);
    check->setObjectName(QLatin1String(name));
    m_form->addRow(QString(), check);
    m_bindings.push_back({check, property, TBind::Text});
    return check;
}

void TDropDownList::showPopup() {
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

TDropDownList* TConnectionFrame::AddEditableList(const char* name, const QString& label,
                                                 const char* property) {
    auto* combo = new TDropDownList(this);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    AddRow(label, combo);
    m_bindings.push_back({combo, property, TBind::Text});
    return combo;
}

QString TConnectionFrame::DecodePassword(const QString& coded) const {
    return DecodeConnectionPassword(coded);
}

QString TConnectionFrame::EncodePassword(const QString& plain) const {
    return EncodeConnectionPassword(plain);
}

void FillDatabaseList(TConnectionFrame& frame, QComboBox& list,
                      const std::function<QStringList(TConnection&)>& names) {
    const QString typed = list.currentText();
    list.clear();
    try {
        frame.TakeSettings(frame.Connection());
        frame.Connection().Open();
        const QStringList found = names(frame.Connection());
        frame.Connection().Close();
        list.addItems(found);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        frame.Connection().Close();
        ShowError(e.Message());
    }
    list.setEditText(typed);
}

void TConnectionFrame::ShowSettings(const TConnection& connection) {
    for (const TBinding& b : m_bindings) {
        const QVariant value = connection.property(b.Property.constData());
        if (auto* check = qobject_cast<QCheckBox*>(b.Control)) {
            check->setChecked(value.toBool());
            continue;
        }
        QString text = value.toString();
        if (b.Bind == TBind::CodedPassword)
            text = DecodePassword(text);
        if (auto* edit = qobject_cast<QLineEdit*>(b.Control))
            edit->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(b.Control))
            combo->setEditText(text);
    }
}

void TConnectionFrame::TakeSettings(TConnection& connection) {
    for (const TBinding& b : m_bindings) {
        QVariant value;
        if (auto* check = qobject_cast<QCheckBox*>(b.Control)) {
            value = check->isChecked();
        } else {
            QString text;
            if (auto* edit = qobject_cast<QLineEdit*>(b.Control))
                text = edit->text();
            else if (auto* combo = qobject_cast<QComboBox*>(b.Control))
                text = combo->currentText();
            if (b.Bind == TBind::Integer)
                value = StrToInt(text); // a text that is no number stops here
            else if (b.Bind == TBind::CodedPassword)
                value = EncodePassword(text);
            else
                value = text;
        }
        connection.setProperty(b.Property.constData(), value);
    }
}
