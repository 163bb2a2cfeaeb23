#pragma once

// The small controls the report library's windows are built from: a panel with its own bevels,
// a label with borders and mouse text selection, a splitter with a grip and a collapse button,
// and a check box and radio group that move on with Enter and keep their state in an INI
// file. The decisions that need no window (where a selection starts and ends, what the
// splitter collapses, what is saved) are plain functions and small classes beside them.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

class QButtonGroup;
class QMenu;
class TqzIniFile;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// The editors of a form: validate, keep their state in section "MainSettings" under their
// name, clear a shown error.
class IqzEditor {
public:
    virtual ~IqzEditor();
    // 0 when the control holds a valid value.
    virtual int Validate(bool silent) = 0;
    virtual void SaveSettings(TqzIniFile& ini) = 0;
    virtual void LoadSettings(const TqzIniFile& ini) = 0;
    virtual void ClearStatus() = 0;
};

// ---------------------------------------------------------------- panel

class TqzPanel : public QFrame {
    Q_OBJECT
public:
    explicit TqzPanel(QWidget* parent = nullptr);
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    Qt::Alignment Alignment = Qt::AlignCenter;
    QString Caption;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// ---------------------------------------------------------------- label

enum TLabelBorderSide { lbLeft = 1, lbTop = 2, lbRight = 4, lbBottom = 8 };

// The characters a drag from x1 to x2 selects in a one-line text: start and end index (end
// exclusive) and the pixels where the selection's drawing starts and ends. width(n) is the
// width of the first n characters.
struct TLabelSelection {
    int Start = 0;
    int End = 0;
    int P1 = 0;
    int P2 = 0;
};
TLabelSelection SelectLabelText(const QString& text, int x1, int x2,
                                const std::function<int(int)>& width);

class TqzLabel : public QLabel {
    Q_OBJECT
public:
    explicit TqzLabel(QWidget* parent = nullptr);
    int Border = 0; // TLabelBorderSide flags
    int BorderWidth = 0;
    TBevelCut BevelInner = bvRaised;
    TBevelCut BevelOuter = bvLowered;
    bool CanSelectText = false;
    QString SelectedText() const { return m_selectedText; }
    void SetSelectedText(const QString& value);
    // Sizes the label to its text plus its borders.
    void AdjustToText();
    // The selection when there is one, else the whole caption.
    void CopyToClipboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Select(int x);
    int m_x1 = 0;
    int m_p1 = 0;
    int m_p2 = 0;
    QString m_selectedText;
};

// The shared pop-up menu of labels: one item "Kopiraj" (tag 1) that copies.
class TqzLabelMenu : public QObject {
    Q_OBJECT
public:
    static TqzLabelMenu& Shared();
    QPointer<TqzLabel> Control;
    QMenu* Menu() const { return m_menu; }

private:
    TqzLabelMenu();
    QMenu* m_menu;
};

// ---------------------------------------------------------------- splitter

// A bar beside a control that drags its size and, with its button, collapses it to nothing
// and back. The control is the parent's first visible, enabled child that touches the bar on
// its aligned side.
class TqzSplitter : public QFrame {
    Q_OBJECT
public:
    enum TAlign { alLeft, alRight, alTop, alBottom };
    enum TGripType { gtRaised, gtSunken };
    explicit TqzSplitter(QWidget* parent = nullptr);
    TAlign Align = alLeft;
    bool ShowGrip = true;
    TGripType GripType = gtRaised;
    bool Closed() const { return m_closed; }
    void SetClosed(bool value);
    QWidget* ControlledControl() const;
    // The button area in the bar's own coordinates.
    QRect ButtonArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Horizontal() const { return Align == alTop || Align == alBottom; }
    bool m_closed = false;
    bool m_pressed = false;
    bool m_dragging = false;
    int m_savedSize = 0;
    QPoint m_dragStart;
    int m_startSize = 0;
};

// ---------------------------------------------------------------- check box and radio group

class TqzCheckBox : public QCheckBox, public IqzEditor {
    Q_OBJECT
public:
    explicit TqzCheckBox(QWidget* parent = nullptr);
    QPointer<QWidget> NextControl;
    int Validate(bool) override { return 0; }
    void SaveSettings(TqzIniFile& ini) override;
    void LoadSettings(const TqzIniFile& ini) override;
    void ClearStatus() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class TqzRadioGroup : public QGroupBox, public IqzEditor {
    Q_OBJECT
public:
    explicit TqzRadioGroup(QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Validate(bool) override { return 0; }
    void SaveSettings(TqzIniFile& ini) override;
    void LoadSettings(const TqzIniFile& ini) override;
    void ClearStatus() override {}

private:
    QButtonGroup* m_group;
};
