#pragma once

// The small window that shows a memo field's text: read-only, closed by Esc or by going to
// another window, remembering its place.

#include "qzForms.h"

class QPlainTextEdit;

class TLookupMemoForm : public TqzForm {
    Q_OBJECT
public:
    explicit TLookupMemoForm(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1 = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
