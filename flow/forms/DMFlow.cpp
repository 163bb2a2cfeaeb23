/*
 * Builds one shared object with two picture lists and the editors' pop-up menu, and runs that
 * menu. A right click on an attached control goes to PopupFor, which remembers the control and
 * opens the menu; aboutToShow then leads to EditorsPopupPopup, which enables the items and refills
 * the variable submenu, and the chosen item comes back to mnuUndo2Click, which acts on the
 * remembered control. Items are found by object name for enabling and by tag once chosen. All of
 * this is widget code, so it needs a QApplication and the GUI thread.
 */
#include "DMFlow.h"

#include "core/qzTranslate.h"
#include "ui/ImageList.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

// The interface is not a QObject, so windows are recognised by dynamic_cast, which relies on the
// type information that comes with this virtual destructor.
IVariableListSource::~IVariableListSource() = default;

namespace {

// Tags of the pop-up menu's items.
enum : int { tagUndo = 1, tagCut, tagCopy, tagPaste, tagDelete, tagSelectAll, tagVariable };

// Pictures of the action kinds by image index; indexes without an entry get a plain
// stand-in. Colours group the kinds: flow control blue, errors red, variables green,
// files brown, generators purple.
struct TIndexedSpec {
    // Used directly as a list subscript in the constructor, so it must lie between 0 and
    // ActionImageCount - 1.
    int Index;
    TImageSpec Spec;
};
const QColor cFlow(0x34, 0x65, 0xA4), cError(0xCC, 0x00, 0x00), cVar(0x4E, 0x9A, 0x06),
    cFile(0x8F, 0x59, 0x02), cGen(0x75, 0x50, 0x7B), cPlain(0x88, 0x8A, 0x85);
const TIndexedSpec ActionImageSpecs[] = {
    {0, {"folder", cFlow, "G"}},
    {1, {"dialog-error", cError, "!"}},
    {4, {"accessories-calculator", cVar, "="}},
    {6, {"media-playback-pause", cPlain, "z"}},
    {7, {"go-jump", cFlow, "?"}},
    {11, {"utilities-terminal", cFlow, ">"}},
    {12, {"document-open", cFile, "R"}},
    {13, {"document-save", cFile, "W"}},
    {15, {"process-stop", cFlow, "B"}},
    {16, {"media-playback-stop", cError, "S"}},
    {18, {"go-next", cFlow, ":"}},
    {24, {"view-refresh", cFlow, "L"}},
    {34, {"format-justify-fill", cFile, "I"}},
    {57, {"go-last", cFlow, "C"}},
    {79, {"applications-games", cGen, "#"}},
    {80, {"dialog-warning", cError, "T"}},
    {81, {"emblem-important", cError, "C"}},
    {82, {"emblem-system", cError, "F"}},
    {83, {"document-save-as", cFile, "E"}},
    {85, {"applications-office", cVar, "V"}},
    {86, {"format-indent-more", cVar, "i"}},
    {87, {"list-add", cVar, "+"}},
    {88, {"go-up", cVar, "↑"}},
    {89, {"go-down", cVar, "↓"}},
    {95, {"edit-undo", cVar, "R"}},
    {96, {"document-save", cFile, "P"}},
    {97, {"edit-select-all", cVar, "n"}},
    {100, {"go-previous", cFlow, "r"}},
    {101, {"applications-system", cFlow, "f"}},
};
// Sets the length of the action list, indexes 0 to 127. The highest index in the tables is 110; an
// entry of 128 or more needs a larger count first.
constexpr int ActionImageCount = 128;

// The pictures the programs carry themselves (":/actions/"), by image index: icons of the
// Tango theme (public domain) as "<name>-16.png" and "<name>-32.png", and our own SVGs where
// the theme has nothing that fits. They take the place of the theme pictures above, so the
// trees look the same whatever theme the desktop has.
struct TIndexedFile {
    int Index;
    // Appended to ":/actions/" as it stands: "folder" gives ":/actions/folder" and "database.svg"
    // gives ":/actions/database.svg". Names without a suffix stand for the PNG pairs.
    const char* File;
};
const TIndexedFile ActionImageFiles[] = {
    {0, "folder"},
    {1, "dialog-error"},
    {2, "package-x-generic"},
    {3, "applications-system"},
    {4, "accessories-calculator"},
    {5, "accessories-text-editor"},
    {6, "media-playback-pause"},
    {7, "go-jump"},
    {8, "dialog-information"},
    {9, "edit-copy"},
    {10, "database.svg"},
    {11, "utilities-terminal"},
    {12, "document-open"},
    {13, "document-save"},
    {14, "media-optical"},
    {15, "process-stop"},
    {16, "media-playback-stop"},
    {18, "go-next"},
    {22, "mail-send-receive"},
    {23, "database-rows.svg"},
    {24, "view-refresh"},
    {25, "preferences-system-windows"},
    {28, "image-resize.svg"},
    {29, "internet-web-browser"},
    {30, "folder-remote"},
    {31, "network-transmit"},
    {32, "edit-delete"},
    {33, "folder-open"},
    {34, "format-justify-fill"},
    {35, "printer"},
    {36, "network-workgroup"},
    {40, "file-extension.svg"},
    {41, "system-shutdown"},
    {44, "applications-development"},
    {46, "vcs-sync.svg"},
    {47, "svn.svg"},
    {48, "system-installer"},
    {49, "file-exists.svg"},
    {53, "folder-exists.svg"},
    {54, "xml-rows.svg"},
    {55, "xml-write.svg"},
    {56, "xml-read.svg"},
    {57, "go-last"},
    {59, "help-browser"},
    {60, "unit-test.svg"},
    {61, "visual-studio.svg"},
    {62, "utilities-system-monitor"},
    {63, "document-properties"},
    {64, "edit-find-replace"},
    {66, "document-print"},
    {67, "network-wired"},
    {70, "input-mouse"},
    {71, "input-keyboard"},
    {73, "drive-harddisk"},
    {74, "http-get.svg"},
    {75, "folder-new"},
    {76, "folder-rename.svg"},
    {77, "file-rename.svg"},
    {78, "watermark.svg"},
    {79, "applications-games"},
    {80, "dialog-warning"},
    {81, "emblem-important"},
    {82, "emblem-system"},
    {83, "document-save-as"},
    {84, "check-list.svg"},
    {85, "applications-office"},
    {86, "format-indent-more"},
    {87, "list-add"},
    {88, "go-up"},
    {89, "go-down"},
    {91, "camera-photo"},
    {92, "scanner.svg"},
    {93, "checksum.svg"},
    {94, "archive-extract.svg"},
    {95, "edit-undo"},
    {96, "project-save.svg"},
    {97, "edit-select-all"},
    {98, "translate.svg"},
    {99, "edit-paste"},
    {100, "go-previous"},
    {101, "function.svg"},
    {102, "balloon.svg"},
    {103, "ftp-delete.svg"},
    {104, "help-file.svg"},
    {105, "command-line.svg"},
    {106, "resource-version.svg"},
    {107, "x-office-spreadsheet"},
    {108, "sheet-read.svg"},
    {109, "sheet-write.svg"},
    {110, "lock"},
};

// The trigger server's pictures, indexed by the trigger kinds' image index (0 start-up, 1 time and
// idle, 2 file, 3 hot key, 4 clipboard, 5 manual, 6 TCP/IP, 7 inserted drive, 8 telephone, 13
// shut-down); 9 to 12 are the states of a run (ended well, failed, aborted, running) with the
// message pictures.
const TImageSpec TriggerImageSpecs[] = {
    {"start-here", cGen, "S"},
    {"appointment-new", cFlow, "T"},
    {"text-x-generic", cFile, "F"},
    {"input-keyboard", cPlain, "K"},
    {"edit-paste", cVar, "C"},
    {"input-mouse", cPlain, "M"},
    {"network-server", cFlow, "N"},
    {"drive-removable-media", cFile, "D"},
    {"audio-input-microphone", cGen, "P"},
    {"emblem-default", cVar, "✓"},
    {"dialog-error", cError, "✗"},
    {"dialog-information", cFlow, "i"},
    {"media-playback-start", cFlow, "▶"},
    {"system-shutdown", cError, "X"},
};

// Does not own the object. The first instance constructed enters itself here, and its destructor
// takes it out again.
TDataModuleFlow* g_dataModuleFlow = nullptr;

} // namespace

// The name Path becomes the menu text Path and the inserted text %Path%. The shared tag marks the
// item as a variable; which variable it is comes from the object itself.
TVarMenuItem::TVarMenuItem(const QString& name, QObject* parent)
    : QAction(name, parent), m_name(name),
      m_insertText(QLatin1Char('%') + name + QLatin1Char('%')) {
    setData(int(tagVariable));
}

// The picture lists are children of this object and go with it, but a QMenu takes only a widget as
// parent, so the pop-up is created without one and deleted in the destructor.
TDataModuleFlow::TDataModuleFlow(QObject* owner)
    : QObject(owner), m_imagesActions(new TImageList(20, 20, this)),
      m_imagesTriggers(new TImageList(20, 20, this)), m_editorsPopup(new QMenu()),
      m_variableMenu(nullptr) {
    setObjectName(QStringLiteral("DataModuleFlow"));
    if (!g_dataModuleFlow)
        g_dataModuleFlow = this; // a program may create it itself at start
    m_imagesActions->setObjectName(QStringLiteral("ImagesActions"));
    m_imagesTriggers->setObjectName(QStringLiteral("ImagesTriggers"));
    m_editorsPopup->setObjectName(QStringLiteral("EditorsPopup"));

    QList<TImageSpec> actionSpecs(ActionImageCount, TImageSpec{nullptr, cPlain, ""});
    for (const TIndexedSpec& s : ActionImageSpecs)
        actionSpecs[s.Index] = s.Spec;
    for (const TImageSpec& spec : actionSpecs)
        m_imagesActions->AddSpec(spec);
    // SetFile addresses pictures by index, so it runs after the loop that adds all 128 of them.
    for (const TIndexedFile& f : ActionImageFiles)
        m_imagesActions->SetFile(f.Index, QStringLiteral(":/actions/") + QLatin1String(f.File));
    // Position in the table is the image index here, so a new entry goes at the end; one put in
    // between would shift those behind it.
    for (const TImageSpec& spec : TriggerImageSpecs)
        m_imagesTriggers->AddSpec(spec);

    // EditorsPopupPopup looks these items up by the same object names and uses the result without
    // a null check, so a name has to be changed in both places.
    AddItem("mnuUndo2", "Undo", tagUndo);
    m_editorsPopup->addSeparator();
    AddItem("mnuCut2", "Cut", tagCut);
    AddItem("mnuCopy2", "Copy", tagCopy);
    AddItem("mnuPaste2", "Paste", tagPaste);
    AddItem("mnuDelete2", "Delete", tagDelete);
    m_editorsPopup->addSeparator();
    AddItem("mnuSelectAll2", "Select All", tagSelectAll);
    m_editorsPopup->addSeparator();
    m_variableMenu = m_editorsPopup->addMenu(TranslateText(QStringLiteral("Variable")));
    m_variableMenu->menuAction()->setObjectName(QStringLiteral("mnuSelectVariable2"));
    connect(m_editorsPopup, &QMenu::aboutToShow, this, &TDataModuleFlow::EditorsPopupPopup);
    // A menu also emits triggered for the actions of its submenus, so variable items reach the
    // handler without a connection of their own.
    connect(m_editorsPopup, &QMenu::triggered, this, &TDataModuleFlow::mnuUndo2Click);
}

TDataModuleFlow::~TDataModuleFlow() {
    // Takes the items and the variable submenu with it, as they are the menu's children.
    delete m_editorsPopup; // a menu has no widget parent here
    // A second instance was not entered in the global, so its end must not clear the pointer to
    // the first.
    if (g_dataModuleFlow == this)
        g_dataModuleFlow = nullptr;
}

// The caption is translated but the object name is not, which keeps lookups by name independent of
// the language.
QAction* TDataModuleFlow::AddItem(const char* name, const char* caption, int tag) {
    QAction* item = m_editorsPopup->addAction(TranslateText(QString::fromLatin1(caption)));
    item->setObjectName(QString::fromLatin1(name));
    item->setData(tag);
    return item;
}

// Searches the top level of the menu only; entries inside the variable submenu are not found. An
// unknown name gives null.
QAction* TDataModuleFlow::Item(const char* name) const {
    for (QAction* a : m_editorsPopup->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// Call it once for each control, since a further call adds another connection and the menu would
// open again after closing. A combo box must already be editable, or the menu is attached to the
// box itself.
void TDataModuleFlow::AttachPopup(QWidget* control) {
    // An editable combo box's own line edit is where the right click lands.
    QWidget* target = control;
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        target = combo->lineEdit();
    // With this policy the widget emits the signal instead of showing its built-in menu.
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(target, &QWidget::customContextMenuRequested, this,
            [this, control, target](const QPoint& pos) {
                // Passes the combo box, not its line edit, as the control, while the position is
                // mapped from the widget that was clicked.
                PopupFor(control, target->mapToGlobal(pos));
            });
}

void TDataModuleFlow::PopupFor(QWidget* control, const QPoint& globalPos) {
    // Must come before exec, because aboutToShow fires inside it and reads this member. The
    // QPointer turns null if the control is destroyed while the menu is open.
    m_popupComponent = control;
    m_editorsPopup->exec(globalPos); // aboutToShow prepares the items
}

void TDataModuleFlow::EditorsPopupPopup() {
    QWidget* control = m_popupComponent;
    // These stay false for a null control, a combo box or another kind of widget, which leaves
    // just the variable submenu to choose from.
    bool isEdit = false, canUndo = false, hasSelection = false;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        isEdit = true;
        canUndo = edit->isUndoAvailable();
        hasSelection = edit->hasSelectedText();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        isEdit = true;
        canUndo = memo->document()->isUndoAvailable();
        hasSelection = memo->textCursor().hasSelection();
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        isEdit = true;
        canUndo = rich->document()->isUndoAvailable();
        hasSelection = rich->textCursor().hasSelection();
    }
    // Looks at text only, so a clipboard holding nothing but a picture leaves Paste disabled.
    const bool canPaste = !QApplication::clipboard()->text().isEmpty();
    Item("mnuUndo2")->setEnabled(isEdit && canUndo);
    Item("mnuCut2")->setEnabled(isEdit && hasSelection);
    Item("mnuCopy2")->setEnabled(isEdit && hasSelection);
    Item("mnuDelete2")->setEnabled(isEdit && hasSelection);
    Item("mnuPaste2")->setEnabled(isEdit && canPaste);
    Item("mnuSelectAll2")->setEnabled(isEdit);

    // Deletes the items of the previous opening, which belong to the submenu, so the list follows
    // the window now asked.
    m_variableMenu->clear();
    // The window the control sits in answers the names when it is an editor.
    IVariableListSource* source = nullptr;
    // Starts at the parent and climbs until the first match. A dialog's parent is its owner
    // window, so the climb can go on from a dialog that is no source to the window behind it.
    for (QWidget* w = control ? control->parentWidget() : nullptr; w && !source;
         w = w->parentWidget())
        source = dynamic_cast<IVariableListSource*>(w);
    if (!source)
        return;
    QStringList names;
    // The order returned is the order shown; with separators requested, a "-" entry becomes a line
    // between groups.
    source->GetVariableNames(names, 3, true);
    for (const QString& name : names) {
        if (name == QLatin1String("-"))
            m_variableMenu->addSeparator();
        else
            m_variableMenu->addAction(new TVarMenuItem(name, m_variableMenu));
    }
}

// Finds the control's type again rather than keeping it from the opening, and does nothing if the
// control is gone by now.
void TDataModuleFlow::mnuUndo2Click(QAction* item) {
    QWidget* control = m_popupComponent;
    if (!item || !control)
        return;
    const int tag = item->data().toInt();
    const auto* varItem = qobject_cast<TVarMenuItem*>(item);
    // A combo box takes variables only; the edit tags are ignored, matching the items disabled for
    // it. The line edit is tested again because the box may have stopped being editable. The
    // insert replaces selected text.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (varItem && combo->lineEdit())
            combo->lineEdit()->insert(varItem->InsertText());
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        switch (tag) {
        case tagUndo:
            edit->undo();
            break;
        case tagCut:
            edit->cut();
            break;
        case tagCopy:
            edit->copy();
            break;
        case tagPaste:
            edit->paste();
            break;
        case tagDelete:
            // Removes the selection if there is one, otherwise the character right of the cursor.
            // The menu enables Delete only with a selection.
            edit->del();
            break;
        case tagSelectAll:
            edit->selectAll();
            break;
        case tagVariable:
            if (varItem)
                edit->insert(varItem->InsertText());
            break;
        }
        return;
    }
    // QPlainTextEdit and QTextEdit have no common base with these editing methods but name them
    // alike, so a generic lambda is compiled once for each. A call used here must exist in both
    // classes.
    auto act = [&](auto* memo) {
        switch (tag) {
        case tagUndo:
            memo->undo();
            break;
        case tagCut:
            memo->cut();
            break;
        case tagCopy:
            memo->copy();
            break;
        case tagPaste:
            memo->paste();
            break;
        case tagDelete:
            // textCursor returns a copy, yet the copy works on the same document, so the text does
            // change and no setTextCursor is needed.
            memo->textCursor().removeSelectedText();
            break;
        case tagSelectAll:
            memo->selectAll();
            break;
        case tagVariable:
            if (varItem)
                memo->insertPlainText(varItem->InsertText());
            break;
        }
    };
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        act(memo);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        act(rich);
}

// The constructor has already set the global when the assignment stores the same pointer. With
// qApp as owner the object is destroyed together with the application object, so the first call
// must come after that one exists.
TDataModuleFlow* DataModuleFlow() {
    if (!g_dataModuleFlow)
        g_dataModuleFlow = new TDataModuleFlow(qApp);
    return g_dataModuleFlow;
}

TImageList* GetActionImages() {
    return DataModuleFlow()->ImagesActions();
}

// Code that opens this menu itself, without PopupFor, has to call SetPopupComponent first, or the
// items act on the control of the last opening.
QMenu* GetEditorsPopup() {
    return DataModuleFlow()->EditorsPopup();
}

void AttachEditorsPopup(QWidget* control) {
    DataModuleFlow()->AttachPopup(control);
}
