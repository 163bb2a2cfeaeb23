#pragma once

// Editors whose own settings are a list of fields bound to the action's stored properties:
// each Add... call puts one labelled field on the "Details" page, loads it from the
// property, checks it (in the order added) and saves it back. An editor is then its
// constructor: the fields, and checks of its own where a kind needs one.

#include "FActionEdit.h"

#include <QList>
#include <QStringList>

#include <functional>

class QFormLayout;

enum class TFieldKind {
    Text,         // free text
    Expression,   // free text with the "..." expression builder
    File,         // file name with a "..." file dialog
    Folder,       // folder name with a "..." folder dialog
    Number,       // digits only; "Enter number." unless a whole number
    VariableList, // pick-only list of the project's variables
    Choice,       // pick-only list of fixed texts; the property holds the index
    EditableList, // list that also takes any typed text
    Check,        // check box
    Memo,         // several lines; a text property gets them joined by CR LF
};

struct TEditField {
    QByteArray Property;
    TFieldKind Kind = TFieldKind::Text;
    QWidget* Control = nullptr; // QLineEdit, QComboBox, QCheckBox or QPlainTextEdit
    // The check's message: an empty text (or, for lists, no choice) is refused with it.
    QString Required;
    // Text to property value on save (may raise; the OK click then ends with the error);
    // when unset the text is stored as the property's own type.
    std::function<QVariant(const QString&)> ToValue;
    QString FileFilter;      // for File
    bool SaveDialog = false; // for File: the dialog asks for a file to write

    QString Text() const;
    void SetText(const QString& text) const;
};

class TFieldsEditForm : public TActionEditForm {
    Q_OBJECT
public:
    explicit TFieldsEditForm(QWidget* parent = nullptr);

    void ValidateInput() override;
    void LoadFromAction() override;
    void SaveToAction() override;
    void FillVariableLists() override;

    // The field bound to a property; nullptr when there is none.
    TEditField* Field(const char* property);
    template <class T> T* Control(const char* property) {
        TEditField* f = Field(property);
        return f ? qobject_cast<T*>(f->Control) : nullptr;
    }
    QWidget* DetailsPage();

protected:
    // withMenu: the field carries the variable pop-up menu.
    TEditField& AddText(const char* property, const QString& label, bool withMenu = false,
                        const QString& required = QString());
    TEditField& AddExpression(const char* property, const QString& label,
                              const QString& required = QString());
    TEditField& AddFile(const char* property, const QString& label, const QString& filter,
                        bool withMenu = true, bool saveDialog = false);
    TEditField& AddFolder(const char* property, const QString& label, bool withMenu = true);
    TEditField& AddNumber(const char* property, const QString& label);
    TEditField& AddVariableList(const char* property, const QString& label,
                                const QString& required = QString());
    TEditField& AddChoice(const char* property, const QString& label, const QStringList& items,
                          const QString& required = QString());
    TEditField& AddEditableList(const char* property, const QString& label, bool withMenu = false,
                                const QString& required = QString());
    TEditField& AddCheck(const char* property, const QString& caption);
    // No word wrap, both scroll bars; withMenu: the variable pop-up menu.
    TEditField& AddMemo(const char* property, const QString& label, bool withMenu = true,
                        const QString& required = QString());
    void AddNote(const QString& text);
    // A row of the kind's own, loaded and saved by the kind itself.
    void AddWidgetRow(const QString& label, QWidget* row);

    // A check of the kind's own, run after the fields' checks.
    void AddCheckStep(std::function<void()> check) { m_checks << std::move(check); }
    // Called whenever the field's text changes (also while loading).
    void OnFieldChanged(const char* property, std::function<void(const QString&)> handler);
    // Fills a list when the editor is shown, before the action is loaded.
    void AddFillStep(std::function<void()> fill) { m_fills << std::move(fill); }
    // The editable list of the stack and queue actions' names ("StackQueueName").
    void AddStackQueueNameList();

private:
    TEditField& AddField(TEditField field, const QString& label, QWidget* row);
    void BrowseFile(TEditField* field);
    void BrowseFolder(TEditField* field);
    void BuildExpression(TEditField* field);

    QWidget* m_details = nullptr;
    QFormLayout* m_form = nullptr;
    QList<TEditField*> m_fields; // owned
    QList<std::function<void()>> m_checks;
    QList<std::function<void()>> m_fills;

public:
    ~TFieldsEditForm() override;
};

// Converts a text to a property value of the given type, raising the class library's
// conversion error when it does not convert (an integer property given "abc").
QVariant TextToPropertyValue(const QString& text, const QMetaProperty& property);
// A property value as the text a field shows.
QString PropertyValueToText(const QVariant& value);
// The lines of a memo as a string list takes them (no empty last line for a final break).
QStringList MemoLines(const class QPlainTextEdit* memo);
