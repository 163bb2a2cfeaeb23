#pragma once

// The library's list box: hints for lines too long to show, a colour while focused, moving
// the selected line up and down (also by dragging it), and editing a line in place. The
// edit control's list drop-downs are made of it.

#include <QListWidget>

#include <functional>

class QLineEdit;

class TqzListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TqzListBox(QWidget* parent = nullptr);

    QColor ColorOnFocus = QColor(Qt::white);
    bool HintForLongStrings = false;
    bool AlwaysShowHint = false;
    bool DragDropReorder() const { return m_dragDropReorder; }
    void SetDragDropReorder(bool value);

    // The line's old and its new position.
    std::function<void(int from, int to)> OnReorder;
    std::function<void()> OnMouseLeave;
    std::function<void(int index, QString& hint)> OnGetHintText;

    void MoveItemUp();
    void MoveItemDown();
    // Moves the line at from to to, selects it there and tells OnReorder.
    void MoveItem(int from, int to);
    // An editor over the selected line: Enter writes its text into the line, Esc or leaving
    // it drops it.
    void EditItem();
    QLineEdit* ItemEditor() const { return m_edit; }

    // The hint the line at index gets: its text (as OnGetHintText changes it), or empty when
    // the line fits the list's width and AlwaysShowHint is off.
    QString HintFor(int index) const;
    // The line whose hint shows now, or -1.
    int HintItem() const { return m_hintItem; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideHint();
    void ShowHint(int index);

    QColor m_oldColor;
    int m_hintItem = -1;
    int m_selectedItem = -1;
    bool m_dragDropReorder = false;
    QLineEdit* m_edit = nullptr;
    int m_editRow = -1;
};
