#pragma once

// The quick-run window: the triggers whose names hold the filter, run by Enter or a
// double-click. Opened by the quick-run hot key or the tray menu; it frees itself when closed.

#include <QDialog>

class QLineEdit;
class QListWidget;
class TFlowServerFile;
class TFlowTrigger;

class TQuickRunForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuickRunForm(QWidget* parent = nullptr);

    TFlowServerFile* TriggerList = nullptr;

    // The trigger of the selected entry, or nullptr.
    TFlowTrigger* SelectedTrigger() const;

    // Handlers.
    void FormShow();
    void FillList();
    void RunSelected();

    QLineEdit* Edit1 = nullptr;
    QListWidget* ListBox1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was handled.
    bool HandleKey(QObject* source, int key);
    bool m_shown = false;
};
