/*
 * Lets the user edit the settings of the archive, backup and disc actions. Each editor adds simple
 * fields to the base form, which loads and saves them by property name, and keeps file lists in
 * TArchiveFileList widgets that the editor itself copies to and from the action's string list
 * properties. A list knows nothing about its rows' meaning: it calls the row dialog function it
 * was given and stores the cells that come back. LoadFromAction and SaveToAction must mirror each
 * other, as the list properties are read and written only there.
 */
#include "ArchiveEditors.h"

#include "actions/data/archive/ActionZip.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/forms/DMFlow.h"
#include "platform/disc/DiscBurner.h"
#include "ui/qzWindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The zip editor puts this translated word in a cell and later tells the choice by comparing the
// cell with it, so writing and reading must both go through Yes() rather than a literal.
QString Yes() {
    return TranslateText(QStringLiteral("Yes"));
}
QString No() {
    return TranslateText(QStringLiteral("No"));
}

// The OK and Cancel buttons of the row dialogs.
void AddOkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    // The two buttons are handed back through the reference parameters, so the dialog can keep
    // them as members. They are children of the dialog and need no deleting.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok = new QPushButton(TranslateText(QStringLiteral("OK")), dialog);
    cancel = new QPushButton(TranslateText(QStringLiteral("Cancel")), dialog);
    // Enter in the line edit accepts the dialog.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Names the editor's page of fields after the action and puts its heading on top.
void NameDetailsPage(TFieldsEditForm* form, const QString& page, const QString& heading) {
    // The details page must have a QVBoxLayout: the cast below is not checked. Index 0 puts the
    // heading above fields that were added earlier, so this can be called after them.
    QWidget* details = form->DetailsPage();
    form->PageControl1->setTabText(form->PageControl1->indexOf(details), TranslateText(page));
    auto* label = new QLabel(TranslateText(heading), details);
    label->setObjectName(QStringLiteral("lblHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    static_cast<QVBoxLayout*>(details->layout())->insertWidget(0, label);
}

// A page "Files" with an include and an exclude list.
QWidget* AddFilesPage(TFieldsEditForm* form, TArchiveFileList* include, TArchiveFileList* exclude) {
    // The lists are made with the form as parent and move to the new page here, which owns them
    // from then on. Include stands above exclude, and both get the same share of the height.
    auto* page = new QWidget(form);
    page->setObjectName(QStringLiteral("tbFiles"));
    auto* layout = new QVBoxLayout(page);
    include->setParent(page);
    exclude->setParent(page);
    layout->addWidget(include, 1);
    layout->addWidget(exclude, 1);
    // Placed directly after the details page, wherever that page stands among the tabs.
    form->PageControl1->insertTab(form->PageControl1->indexOf(form->DetailsPage()) + 1, page,
                                  TranslateText(QStringLiteral("Files")));
    return page;
}

void MaskPassword(TEditField& field) {
    // Works only for a field whose control is a QLineEdit, since the cast is not checked. It
    // changes how the text is shown, not the text that the control returns.
    static_cast<QLineEdit*>(field.Control)->setEchoMode(QLineEdit::Password);
}

} // namespace

// ---- Row dialogs ----

TZipFilesEditForm::TZipFilesEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TZipFilesEditForm"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(TranslateText(QStringLiteral("File(s):")), this));
    eFiles = new QLineEdit(this);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    eFiles->setMinimumWidth(320);
    AttachEditorsPopup(eFiles);
    row->addWidget(eFiles, 1);
    Button1 = new QPushButton(QStringLiteral("..."), this);
    Button1->setFixedWidth(30);
    // Keeps Enter for the OK button; otherwise this button could take it while it has the focus.
    Button1->setAutoDefault(false);
    row->addWidget(Button1);
    layout->addLayout(row);
    eIncludeSubDirs = new QCheckBox(TranslateText(QStringLiteral("Include sub folders")), this);
    eIncludeSubDirs->setObjectName(QStringLiteral("eIncludeSubDirs"));
    layout->addWidget(eIncludeSubDirs);
    AddOkCancel(this, layout, btnOk, btnCancel);
    connect(Button1, &QPushButton::clicked, this, [this] {
        // A cancelled file dialog returns an empty name, and the text already typed then stays. A
        // chosen file replaces the whole text, it is not added to it.
        const QString name = QFileDialog::getOpenFileName(this, QString(), eFiles->text());
        if (!name.isEmpty())
            eFiles->setText(name);
    });
}

bool TZipFilesEditForm::Execute(QWidget* parent, const QString& caption, bool withSubFolders,
                                QString& files, bool& subFolders) {
    // files and subFolders are both input and output: they fill the dialog first and are written
    // back only after OK, so on Cancel the caller's values are untouched. The caption comes in
    // untranslated and is translated here.
    TZipFilesEditForm form(parent);
    form.setWindowTitle(TranslateText(caption));
    // A hidden box still carries its state, so a caller that passes false for withSubFolders gets
    // back the subFolders value it gave.
    form.eIncludeSubDirs->setVisible(withSubFolders);
    form.eFiles->setText(files);
    form.eIncludeSubDirs->setChecked(subFolders);
    if (form.exec() != QDialog::Accepted)
        return false;
    files = form.eFiles->text();
    subFolders = form.eIncludeSubDirs->isChecked();
    return true;
}

TBackupFilesEditForm::TBackupFilesEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TBackupFilesEditForm"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(TranslateText(QStringLiteral("File(s):")), this));
    // The starting mask, which Execute replaces only when it is given some text.
    eFiles = new QLineEdit(QStringLiteral("*.*"), this);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    eFiles->setMinimumWidth(240);
    row->addWidget(eFiles, 1);
    layout->addLayout(row);
    AddOkCancel(this, layout, btnOk, btnCancel);
}

bool TBackupFilesEditForm::Execute(QWidget* parent, const QString& caption, QString& files) {
    TBackupFilesEditForm form(parent);
    form.setWindowTitle(TranslateText(caption));
    // A new row arrives here with empty text, so the dialog offers "*.*" for it; a row that
    // already has a mask, such as "*.txt", shows that mask instead.
    if (!files.isEmpty())
        form.eFiles->setText(files);
    if (form.exec() != QDialog::Accepted)
        return false;
    files = form.eFiles->text();
    return true;
}

// ---- The list with its buttons ----

TArchiveFileList::TArchiveFileList(const QString& label, const QStringList& columns,
                                   TRowDialog editRow, QWidget* parent)
    : QWidget(parent), m_editRow(std::move(editRow)) {
    // The number of columns sets the width of a row, and editRow must give its cells in the same
    // order. The function is kept for the life of the widget, so whatever it captures, here the
    // owning form, has to live as long.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty())
        layout->addWidget(new QLabel(TranslateText(label), this));
    auto* row = new QHBoxLayout();
    List = new QTreeWidget(this);
    List->setRootIsDecorated(false);
    List->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const QString& c : columns)
        headers << TranslateText(c);
    List->setHeaderLabels(headers);
    // A single column needs no title above it, so the header shows only from two columns on.
    List->header()->setVisible(columns.size() > 1);
    row->addWidget(List, 1);
    auto* buttons = new QVBoxLayout();
    btnAdd = new QPushButton(TranslateText(QStringLiteral("Add")), this);
    btnEdit = new QPushButton(TranslateText(QStringLiteral("Edit")), this);
    btnDelete = new QPushButton(TranslateText(QStringLiteral("Delete")), this);
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete}) {
        // In a dialog these would otherwise be candidates for Enter and could open a row dialog
        // when the user meant OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row);
    connect(btnAdd, &QPushButton::clicked, this, &TArchiveFileList::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TArchiveFileList::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TArchiveFileList::btnDeleteClick);
    // The signal also carries the item and column, which the slot leaves out; it works on the
    // current item, just as the Edit button does.
    connect(List, &QTreeWidget::itemDoubleClicked, this, &TArchiveFileList::btnEditClick);
}

QStringList TArchiveFileList::Row(int index) const {
    // An index outside the list finds no item and gives an empty row. Callers read cells with
    // value(), which answers an empty string for a missing one.
    QStringList row;
    const QTreeWidgetItem* item = List->topLevelItem(index);
    for (int c = 0; item && c < List->columnCount(); ++c)
        row << item->text(c);
    return row;
}

int TArchiveFileList::Count() const {
    return List->topLevelItemCount();
}

void TArchiveFileList::Clear() {
    List->clear();
}

void TArchiveFileList::AppendRow(const QStringList& row) {
    List->addTopLevelItem(new QTreeWidgetItem(row));
}

void TArchiveFileList::SetLines(const QStringList& lines) {
    // The old rows go first, so loading twice does not double the list.
    Clear();
    for (const QString& line : lines)
        AppendRow({line});
}

QStringList TArchiveFileList::Lines() const {
    // Takes the first column alone, which is enough for the one-column lists. The zip include list
    // has a second column and is therefore saved through Row instead.
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << Row(i).value(0);
    return lines;
}

void TArchiveFileList::btnAddClick() {
    // The row dialog starts from an empty row and fills it; nothing is added when it returns
    // false.
    QStringList row;
    if (m_editRow(QStringLiteral("Add file(s)"), row))
        AppendRow(row);
}

void TArchiveFileList::btnEditClick() {
    QTreeWidgetItem* item = List->currentItem();
    if (!item)
        return;
    // The dialog works on a copy of the cells, so a cancelled edit leaves the item as it was.
    QStringList row = Row(List->indexOfTopLevelItem(item));
    if (!m_editRow(QStringLiteral("Edit file(s)"), row))
        return;
    // Writes back as many cells as the dialog returned, so a dialog function must return the full
    // row for each column to be renewed.
    for (int c = 0; c < row.size(); ++c)
        item->setText(c, row.at(c));
}

void TArchiveFileList::btnDeleteClick() {
    QTreeWidgetItem* item = List->currentItem();
    // Deleting a tree item also takes it out of the tree, so no separate removal is needed. With
    // no current item the question is not asked.
    if (item && AskYesNo(TranslateText(QStringLiteral("Delete item?"))))
        delete item;
}

// ---- Zip ----

TEditorZipForm::TEditorZipForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Zip action")));
    // The Add functions return the new field, so its check message or its control's name can be
    // set in the same statement. The first argument is the name of the action property the field
    // edits.
    AddFile("ZipName", QStringLiteral("Zip file name:"), QStringLiteral("Zip files (*.zip)|*.zip"))
        .Required = QStringLiteral("Enter zip name.");
    AddChoice("ZipMode", QStringLiteral("Zip action:"),
              {QStringLiteral("Add"), QStringLiteral("Freshen")})
        .Control->setObjectName(QStringLiteral("eZipAction"));
    MaskPassword(AddText("Password", QStringLiteral("Password:")));
    AddChoice("Paths", QStringLiteral("Paths:"),
              {QStringLiteral("Store relative paths"), QStringLiteral("Store full paths"),
               QStringLiteral("Don't store paths")});
    // Comes after the fields, as the heading is inserted above them.
    NameDetailsPage(this, QStringLiteral("Zip"), QStringLiteral("Zip parameters"));

    // Turns the cells into the dialog's values and back. For a new row value(1) is empty, which is
    // not Yes(), so the box starts unchecked. After OK with "*.txt" and the box checked, the row
    // is "*.txt" and Yes().
    const auto includeRow = [this](const QString& caption, QStringList& row) {
        QString files = row.value(0);
        bool sub = row.value(1).compare(Yes(), Qt::CaseInsensitive) == 0;
        if (!TZipFilesEditForm::Execute(this, caption, true, files, sub))
            return false;
        row = QStringList{files, sub ? Yes() : No()};
        return true;
    };
    // Excluded files have no sub folder choice: the box is hidden, sub only fills the parameter,
    // and the row returned has one cell to match the list's one column.
    const auto excludeRow = [this](const QString& caption, QStringList& row) {
        QString files = row.value(0);
        bool sub = false;
        if (!TZipFilesEditForm::Execute(this, caption, false, files, sub))
            return false;
        row = QStringList{files};
        return true;
    };
    eInclude = new TArchiveFileList(QStringLiteral("Include:"),
                                    {QStringLiteral("File(s)"), QStringLiteral("Sub folders")},
                                    includeRow, this);
    eInclude->setObjectName(QStringLiteral("eInclude"));
    eExclude = new TArchiveFileList(QStringLiteral("Exclude:"), {QStringLiteral("File(s)")},
                                    excludeRow, this);
    eExclude->setObjectName(QStringLiteral("eExclude"));
    // Both lists must exist by now, as they are moved onto the page; load and save reach them
    // through the members.
    AddFilesPage(this, eInclude, eExclude);
}

void TEditorZipForm::LoadFromAction() {
    // The base call fills the plain fields. The two lists are no fields of the base form, so they
    // are filled below.
    TFieldsEditForm::LoadFromAction();
    // AppendRow only adds, so without clearing first a second load would repeat the rows.
    eInclude->Clear();
    eExclude->Clear();
    // The line "Files=*.txt|SubDirs=1" becomes the cells "*.txt" and Yes(). A SubDirs part that is
    // absent or not exactly "1" gives No().
    for (const QString& line : Action()->property("Include").toStringList())
        eInclude->AppendRow(
            {ZipLinePart(line, QStringLiteral("Files")),
             ZipLinePart(line, QStringLiteral("SubDirs")) == QLatin1String("1") ? Yes() : No()});
    for (const QString& line : Action()->property("Exclude").toStringList())
        eExclude->AppendRow({ZipLinePart(line, QStringLiteral("Files"))});
}

void TEditorZipForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    QStringList include, exclude;
    // Builds the line format that LoadFromAction reads: the cells "*.txt" and Yes() give
    // "Files=*.txt|SubDirs=1", and with No() the line is just "Files=*.txt". The part names and
    // the "|" must stay the same on both sides.
    for (int i = 0; i < eInclude->Count(); ++i) {
        const QStringList row = eInclude->Row(i);
        QString line = QStringLiteral("Files=") + row.value(0);
        if (row.value(1).compare(Yes(), Qt::CaseInsensitive) == 0)
            line += QStringLiteral("|SubDirs=1");
        include << line;
    }
    for (int i = 0; i < eExclude->Count(); ++i)
        exclude << QStringLiteral("Files=") + eExclude->Row(i).value(0);
    // Properties are found by their text name, so these names must equal those used in
    // LoadFromAction.
    Action()->setProperty("Include", include);
    Action()->setProperty("Exclude", exclude);
}

// ---- Backup ----

TEditorBackupForm::TEditorBackupForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Backup action")));
    AddFolder("Source", QStringLiteral("Source folder:")).Required =
        QStringLiteral("Enter source folder.");
    AddFolder("Destination", QStringLiteral("Backup folder:")).Required =
        QStringLiteral("Enter backup folder.");
    NameDetailsPage(this, QStringLiteral("Backup"), QStringLiteral("Backup parameters"));
    // One function serves both lists, as their rows are a single mask. It takes the caption from
    // the list, which tells adding from editing.
    const auto maskRow = [this](const QString& caption, QStringList& row) {
        QString files = row.value(0);
        if (!TBackupFilesEditForm::Execute(this, caption, files))
            return false;
        row = QStringList{files};
        return true;
    };
    eInclude = new TArchiveFileList(QStringLiteral("Include:"), {QStringLiteral("File(s)")},
                                    maskRow, this);
    eInclude->setObjectName(QStringLiteral("eInclude"));
    eExclude = new TArchiveFileList(QStringLiteral("Exclude:"), {QStringLiteral("File(s)")},
                                    maskRow, this);
    eExclude->setObjectName(QStringLiteral("eExclude"));
    AddFilesPage(this, eInclude, eExclude);
}

void TEditorBackupForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    // Here a line is the bare mask, without the "Files=" part of the zip lines, so SetLines and
    // Lines can carry it unchanged in both directions.
    eInclude->SetLines(Action()->property("Include").toStringList());
    eExclude->SetLines(Action()->property("Exclude").toStringList());
}

void TEditorBackupForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    // An emptied list is stored as an empty string list, which replaces what the action held
    // before.
    Action()->setProperty("Include", eInclude->Lines());
    Action()->setProperty("Exclude", eExclude->Lines());
}

// ---- Disc burning ----

TAddDirsAndFiles::TAddDirsAndFiles(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAddDirsAndFiles"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(TranslateText(QStringLiteral("File(s):")), this));
    eFiles = new QLineEdit(this);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    eFiles->setMinimumWidth(320);
    row->addWidget(eFiles, 1);
    Button1 = new QPushButton(QStringLiteral("..."), this);
    Button1->setFixedWidth(30);
    Button1->setAutoDefault(false);
    row->addWidget(Button1);
    layout->addLayout(row);
    AddOkCancel(this, layout, btnOk, btnCancel);
    // The picker returns one existing file; other text has to be typed into the field.
    connect(Button1, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), eFiles->text());
        if (!name.isEmpty())
            eFiles->setText(name);
    });
}

bool TAddDirsAndFiles::Execute(QWidget* parent, const QString& caption, QString& files) {
    TAddDirsAndFiles form(parent);
    form.setWindowTitle(TranslateText(caption));
    // Unlike the backup dialog, an empty text is shown as empty, with no mask offered.
    form.eFiles->setText(files);
    if (form.exec() != QDialog::Accepted)
        return false;
    files = form.eFiles->text();
    return true;
}

TEditorCDBurnForm::TEditorCDBurnForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Burn CD action")));
    // The writers the scan finds; a pseudo-drive ("stdio:" and an image file) may be typed.
    AddEditableList("Device", QStringLiteral("Device:"));
    // Clearing the combo also drops its text, so the device is read first and put back last. As
    // the list is editable, a device such as "stdio:" with an image file stays even when the scan
    // does not find it.
    AddFillStep([this] {
        auto* combo = Control<QComboBox>("Device");
        const QString current = combo->currentText();
        combo->clear();
        combo->addItems(TDiscBurner::ListWriters());
        combo->setCurrentText(current);
    });
    AddCheck("Erase", QStringLiteral("Erase (RW)"))
        .Control->setObjectName(QStringLiteral("cbErase"));
    AddCheck("Eject", QStringLiteral("Eject")).Control->setObjectName(QStringLiteral("cbEject"));
    AddCheck("Finalize", QStringLiteral("Finalize/close"))
        .Control->setObjectName(QStringLiteral("cbFinalize"));
    NameDetailsPage(this, QStringLiteral("Burn CD"), QStringLiteral("Burn parameters"));
    // Same contract as the other row functions: true with the new row after OK, false with the row
    // untouched after Cancel.
    const auto fileRow = [this](const QString& caption, QStringList& row) {
        QString files = row.value(0);
        if (!TAddDirsAndFiles::Execute(this, caption, files))
            return false;
        row = QStringList{files};
        return true;
    };
    // An empty label makes the list leave out its heading label. This page is built by hand
    // because AddFilesPage expects two lists.
    eFiles = new TArchiveFileList(QString(), {QStringLiteral("File(s)")}, fileRow, this);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbFiles"));
    auto* layout = new QVBoxLayout(page);
    // Moves the list from the form, its first parent, to the page that shows it.
    eFiles->setParent(page);
    layout->addWidget(eFiles);
    PageControl1->insertTab(PageControl1->indexOf(DetailsPage()) + 1, page,
                            TranslateText(QStringLiteral("Files")));
}

void TEditorCDBurnForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    // The lines are paths or other text as typed, kept whole, so one line is one row.
    eFiles->SetLines(Action()->property("Files").toStringList());
}

void TEditorCDBurnForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    Action()->setProperty("Files", eFiles->Lines());
}

// ---- Unzip, unrar, 7-zip ----

TExtractEditForm::TExtractEditForm(const TExtractEditorTexts& texts, QWidget* parent)
    : TFieldsEditForm(parent) {
    // The three extract editors differ only in the texts passed in; the output folder, mask,
    // password and directory fields are the same for them. No load or save is needed here, as each
    // value is a plain field of the base form.
    setWindowTitle(TranslateText(texts.Caption));
    // Each returned reference is finished with before the next Add call, so the code does not
    // depend on earlier fields staying in place when another is added. Keep that order when adding
    // fields.
    TEditField& archive = AddFile(texts.ArchiveProperty, texts.ArchiveLabel, texts.Filter);
    archive.Required = texts.ArchiveCheck;
    archive.Control->setObjectName(QString::fromLatin1(texts.ArchiveControl));
    TEditField& output = AddFolder("OutputDir", QStringLiteral("Output folder:"));
    output.Required = QStringLiteral("Enter output folder.");
    output.Control->setObjectName(QStringLiteral("eOutput"));
    // The last argument is the check message, given here directly instead of through Required.
    TEditField& mask = AddText("ExtractFiles", QStringLiteral("Extract:"), false,
                               QStringLiteral("Enter extract mask."));
    mask.Control->setObjectName(QStringLiteral("eExtract"));
    MaskPassword(AddText("Password", QStringLiteral("Password:")));
    AddCheck("RecreateDirs", QStringLiteral("Recreate directories"))
        .Control->setObjectName(QStringLiteral("cbRecreateDirs"));
    NameDetailsPage(this, texts.Page, texts.Heading);
}

// The texts are matched by position: window caption, property, label, file filter, check message,
// control name, page title and heading. Swapping two of them still builds, so keep the order in
// the derived editors.
TEditorUnzipForm::TEditorUnzipForm(QWidget* parent)
    : TExtractEditForm({"Unzip action", "ZipName", "Zip file name:", "Zip files (*.zip)|*.zip",
                        "Enter zip name.", "eZipName", "Unzip", "Unzip parameters"},
                       parent) {}

TUnrarEditor::TUnrarEditor(QWidget* parent)
    : TExtractEditForm({"Unrar action", "RarName", "Rar file name:", "Rar files (*.rar)|*.rar",
                        "Enter rar name.", "eRarName", "Unrar", "Unrar parameters"},
                       parent) {}

// Uses the same property, check message, control name and page title as the unzip editor; the
// caption, label, filter and heading are its own.
TUnSevenZipEditor::TUnSevenZipEditor(QWidget* parent)
    : TExtractEditForm({"UnSevenZip action", "ZipName",
                        "SevenZip file name:", "Zip files (*.7z)|*.7z", "Enter zip name.",
                        "eZipName", "Unzip", "UnSevenZip parameters"},
                       parent) {}

// Links an action's class name to the meta-object of its editor. Nothing checks the strings at
// build time, so they must be spelled exactly like the action class; note "TCdBurnAction" beside
// the form's "CDBurn".
void RegisterArchiveEditors() {
    RegisterActionEditor("TZipAction", &TEditorZipForm::staticMetaObject);
    RegisterActionEditor("TBackupAction", &TEditorBackupForm::staticMetaObject);
    RegisterActionEditor("TCdBurnAction", &TEditorCDBurnForm::staticMetaObject);
    RegisterActionEditor("TUnzipAction", &TEditorUnzipForm::staticMetaObject);
    RegisterActionEditor("TUnrarAction", &TUnrarEditor::staticMetaObject);
    RegisterActionEditor("TUnSevenZipAction", &TUnSevenZipEditor::staticMetaObject);
}
