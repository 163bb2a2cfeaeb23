#pragma once

// Base of the modeless editor windows (collection editor, menu designer): a window owned by
// the application that frees itself when closed and shows its object's changes in Change.

#include <QWidget>

class TqzEditorForm : public QWidget {
public:
    explicit TqzEditorForm(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    virtual void Change() {}
};
