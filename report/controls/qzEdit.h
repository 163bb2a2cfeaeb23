#pragma once

// The edit control: one panel holding a check box, a caption label, the editor, a lookup
// label and a button. The editor hands every key, change and focus change to TEditCore
// (qzEditValidators.h), which holds the typing rules; the button opens the drop-down that
// matches the input type (calendar, month list, half-hour list, allowed values) or a file
// or folder dialog.

#include "qzEditValidators.h"

#include <QFrame>
#include <QLineEdit>

class QCheckBox;
class QLabel;
class QToolButton;
class TqzCustomEdit;

class TEditEditor : public QLineEdit {
    Q_OBJECT
public:
    TEditEditor(TqzCustomEdit* panel, TEditCore& core);
    // Shows what the core holds.
    void FromCore();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ToCore();
    TqzCustomEdit* m_panel;
    TEditCore& m_core;
};

enum TLabelPosition { lpLeft, lpTop };

class TqzCustomEdit : public QFrame {
    Q_OBJECT
public:
    explicit TqzCustomEdit(QWidget* parent = nullptr);
    ~TqzCustomEdit() override;

    TEditCore& Core() { return m_core; }
    TEditEditor* EEditor() const { return m_edit; }
    QLabel* ELabel() const { return m_label; }
    QLabel* ELookup() const { return m_lookup; }
    QToolButton* EButton() const { return m_button; }
    QCheckBox* ECheck() const { return m_check; }

    void SetInputType(TInputType type);
    void SetLabelCaption(const QString& caption);
    void SetLabelWidth(int width);
    void SetLabelPosition(TLabelPosition position);
    void SetEditWidth(int width);
    void SetLookupVisible(bool visible);
    void SetLookupCaption(const QString& caption);
    void SetButtonVisible(bool visible);
    void SetCheckVisible(bool visible);
    void SetReadOnly(bool readOnly);
    QString Text() const { return m_core.Text(); }
    void SetText(const QString& text);

    // The button and F5: the drop-down of the input type.
    void ButtonClick();
    // The open drop-down of this edit (the shared drop-down form), or nullptr.
    QWidget* DropDownForm() const;
    void CloseDropDown();
    // Computes a text that begins with "="; an expression error is shown, false then.
    bool Evaluate();
    void Lookup() { m_core.DoLookup(lrUser); }
    // This edit reads its Checked from target and follows its typed changes while both
    // hold the same text; raises on a conflicting link.
    void SetLink(TqzCustomEdit* target);
    TqzCustomEdit* Link() const { return m_link; }
    void SaveSettings(TqzIniFile& ini) const { m_core.SaveSettings(ini); }
    void LoadSettings(const TqzIniFile& ini) { m_core.LoadSettings(ini); }
    int Validate(bool silent);
    void UpdateColors();

    std::function<void(QString& fileName)> OnChooseFile; // replaces the file dialog
    std::function<void(QString& folder)> OnChooseFolder; // replaces the folder dialog

private:
    friend class TEditEditor;
    void Select(const QString& text);
    void Relayout();
    void DropDownCalendar();
    void DropDownMonths();
    void DropDownList(const QStringList& lines, int current);
    // After a typed key: the allowed values that begin with the text, in the list drop-down.
    void RefreshQuickSelect();

    TEditCore m_core;
    QCheckBox* m_check = nullptr;
    QLabel* m_label = nullptr;
    TEditEditor* m_edit = nullptr;
    QLabel* m_lookup = nullptr;
    QToolButton* m_button = nullptr;
    TqzCustomEdit* m_link = nullptr;
    int m_labelWidth = 50;
    int m_editWidth = 50;
    TLabelPosition m_labelPosition = lpLeft;
};

class TqzEdit : public TqzCustomEdit {
    Q_OBJECT
public:
    using TqzCustomEdit::TqzCustomEdit;
};
