#pragma once

// The system's own message and question box. The one-line wrappers (ShowError, AskYesNo and
// the others) go through the interaction service, so the console runner asks on the
// terminal and unattended hosts log and answer the default at once; the GUI service shows
// TqzMessageBox in the main thread.

#include "core/qzInteraction.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

enum TMsgBoxButtons { mbbOK, mbbOKCancel, mbbYesNo, mbbYesNoCancel, mbbYesNoCancelAll };
enum TMsgBoxImages { mbiQuestion, mbiWarning, mbiError, mbiInfo };

// Modal result of the "&All" button.
constexpr int mrAll = 8;

// False: the boxes' buttons show no pictures. Set once by the host at start-up.
extern bool MsgBoxGlyphs;
extern bool& MsgBoxButtonGlyphs;

class TqzMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TqzMessageBox(QWidget* parent = nullptr);
    ~TqzMessageBox() override;

    TMsgBoxButtons Buttons() const { return m_buttons; }
    void SetButtons(TMsgBoxButtons buttons);
    TMsgBoxImages Images() const { return m_images; }
    void SetImages(TMsgBoxImages images);
    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    // Non-zero shows the Help button.
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    // Counts down in whole seconds on the countdown label; OnTimer fires when it reaches 0.
    // The box does not close itself; the handler may call done().
    int Timer() const { return m_timerRemaining; }
    void SetTimer(int milliseconds);

    std::function<void(TqzMessageBox*)> OnCheck;
    std::function<void(TqzMessageBox*)> OnTimer;

    // The controls, for callers that add to the box and for tests.
    QLabel* TextLabel() const { return m_lblText; }
    QPlainTextEdit* TextMemo() const { return m_eText; }
    QCheckBox* CheckBox() const { return m_checkBox; }
    QLabel* TimerLabel() const { return m_lblTimer; }
    QWidget* ButtonPanel() const { return m_panel2; }
    QPushButton* Button(int index) const; // 1 to 4; 0 is the Help button

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class TRole { OK, Cancel, Yes, No, All, Help };
    void SetupButton(QPushButton* button, TRole role);
    void LayOutText();
    void TimerTick();

    TMsgBoxButtons m_buttons = mbbOK;
    TMsgBoxImages m_images = mbiInfo;
    QString m_text;
    int m_helpContext = 0;
    int m_timerRemaining = 0;
    bool m_prepared = false;

    QWidget* m_panel1;
    QLabel* m_images4[4];
    QLabel* m_lblText;
    QPlainTextEdit* m_eText;
    QFrame* m_bevel;
    QWidget* m_panel2;
    QPushButton* m_btn[4];
    QPushButton* m_btnHelp;
    QCheckBox* m_checkBox;
    QLabel* m_lblTimer;
    QPushButton* m_escapeButton = nullptr;
    QTimer* m_timer = nullptr;
};

// An ownerless box; the caller shows and frees it.
std::unique_ptr<TqzMessageBox> CreateMessageBox(const QString& text, const QString& caption,
                                                TMsgBoxButtons buttons, TMsgBoxImages images);
// Shows a box modally in the main thread and returns its modal result.
int MessageBoxShow(const QString& text, const QString& caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images);
