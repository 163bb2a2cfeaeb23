#pragma once

// The strings editor: a list of texts edited as the lines of one text box. Its tool bar
// (hidden when it edits a property) formats rich text: font name and size lists, bold,
// italic, underline, the paragraph's alignment, bullets and a colour drop-down of swatches.

#include "qzPropEditors.h"

#include <QDialog>
#include <QFrame>
#include <QListWidget>
#include <QPointer>

class QAction;

class QTextEdit;
class QToolBar;
class TqzDropDownButton;

class TStringsProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TStringsProperty";
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void Edit() override;
};

class TStringsEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TStringsEditorForm(QWidget* parent = nullptr);

    QTextEdit* RichEdit1 = nullptr;
    QToolBar* ToolBar = nullptr;
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    QAction* Action(const QString& text) const;

    // The selected font colour (0x00BBGGRR) and the picture of the "Font color" action.
    int SelectedColor() const { return m_selectedColor; }
    QImage ColorPicture() const { return m_colorPicture; }
    // The colour drop-down: opened below the "Font color" button, not twice at a time.
    void ShowColorDropDown();
    QFrame* ColorDropDown() const { return m_colorDropDown; }
    // The font name or size list below its button; applying an item sets it on the selection.
    void ShowFontList(bool names);
    QListWidget* FontList() const { return m_fontList; }
    void ApplyFontListItem(int row);

    static const int DropDownColors[16];

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectionChanged();
    void SetSelectedColor(int color);
    void ApplyCharFormat(const std::function<void(class QTextCharFormat&)>& change);
    QWidget* ButtonOf(QAction* action) const;

    int m_selectedColor = 0;
    QImage m_colorPicture;
    QPointer<QFrame> m_colorDropDown;
    QPointer<QListWidget> m_fontList;
    bool m_fontListNames = false;
};
