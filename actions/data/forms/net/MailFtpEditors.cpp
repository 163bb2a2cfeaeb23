/*
 * Builds the forms in which a user sets up an FTP or mail action, as rows of fields tied to the
 * action's properties by name. The FTP base constructor adds the five connection rows, a derived
 * constructor appends its own rows, and FinishPages then moves the first five to a tab of their
 * own, so the order of the Add calls decides on which page a field lands. A remote path can also
 * be picked in a browser that connects with the settings currently typed in the form.
 * RegisterMailFtpEditors ties the concrete classes to their action names.
 */
#include "MailFtpEditors.h"

#include "FFtpBrowser.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");

void AddHeading(QWidget* page, const QString& heading) {
    auto* label = new QLabel(TranslateText(heading), page);
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Index 0 puts the heading above the form rows. The cast is unchecked, so the page's top
    // layout must be a QVBoxLayout.
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, label);
}

// Moves the first rows of the Details page into a new page placed before it.
QWidget* SplitOffPage(TFieldsEditForm* form, int rows, const QString& name, const QString& title,
                      const QString& heading) {
    QWidget* details = form->DetailsPage();
    auto* from = details->findChild<QFormLayout*>();
    auto* page = new QWidget();
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    auto* to = new QFormLayout();
    layout->addLayout(to);
    layout->addStretch(1);
    // Row 0 is taken each time because the rows below move up. With fewer rows than asked for, the
    // loop ends when the form is empty.
    for (int i = 0; i < rows && from->rowCount() > 0; ++i) {
        const QFormLayout::TakeRowResult row = from->takeRow(0);
        QWidget* label = row.labelItem ? row.labelItem->widget() : nullptr;
        QWidget* field = row.fieldItem ? row.fieldItem->widget() : nullptr;
        // takeRow leaves the widgets alive and hands the two layout items to the caller, so only
        // the items are deleted, after their widget pointers have been read.
        delete row.labelItem;
        delete row.fieldItem;
        // A row without a label is added as a spanning row again. Adding to the new layout also
        // moves the widgets from Details to the new page.
        if (label)
            to->addRow(label, field);
        else
            to->addRow(field);
    }
    // Inserting at the index of Details pushes Details one place to the right, and the tab widget
    // takes ownership of the page.
    form->PageControl1->insertTab(form->PageControl1->indexOf(details), page, TranslateText(title));
    AddHeading(page, heading);
    return page;
}

// Changes only the widget's object name; the field is still looked up by its property name.
void Rename(TEditField& field, const char* name) {
    field.Control->setObjectName(QString::fromLatin1(name));
}

} // namespace

// ---------------------------------------------------------------- FTP

TEditorFTPForm::TEditorFTPForm(const QString& caption, QWidget* parent) : TFieldsEditForm(parent) {
    // The caption is translated here, so derived editors pass the plain text.
    setWindowTitle(TranslateText(caption));
    AddText("Host", QStringLiteral("Host:"), true, QStringLiteral("Enter host."));
    AddText("Port", QStringLiteral("Port:"), false, QStringLiteral("Enter port."));
    AddText("Username", QStringLiteral("Username:"), true, QStringLiteral("Enter username."));
    // The control is looked up by the property name of the field just added, because echo mode is
    // a setting of QLineEdit.
    Control<QLineEdit>(
        AddText("Password", QStringLiteral("Password:"), true, QStringLiteral("Enter password."))
            .Property.constData())
        ->setEchoMode(QLineEdit::Password);
    Rename(AddCheck("Passive", QStringLiteral("Passive mode")), "cbPassive");
}

void TEditorFTPForm::FinishPages() {
    // Five is the number of rows the base constructor adds: Host, Port, Username, Password and
    // Passive. Change both together. A second call would carry five of the detail rows away as
    // well.
    SplitOffPage(this, 5, QStringLiteral("tbConnection"), QStringLiteral("Connection"),
                 QStringLiteral("Parameters"));
    AddHeading(DetailsPage(), QStringLiteral("Files"));
}

TEditField& TEditorFTPForm::AddRemote(const char* property, const QString& label,
                                      const QString& button, bool file, const QString& required) {
    // Adds an ordinary text field, then puts a container with the edit and a button in its place.
    // The field's Control is still the same edit, so code that reaches it through the field is
    // unaffected by the swap.
    TEditField& field = AddText(property, label, true, required);
    auto* edit = qobject_cast<QLineEdit*>(field.Control);
    auto* row = new QWidget(DetailsPage());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout hands back the item that held the field.
    delete DetailsPage()->findChild<QFormLayout*>()->replaceWidget(edit, row);
    layout->addWidget(edit);
    auto* btn = new QPushButton(QStringLiteral("..."), row);
    btn->setObjectName(button);
    // Without this, Enter pressed in a dialog's edit could trigger the browse button.
    btn->setAutoDefault(false);
    layout->addWidget(btn);
    // The click handler keeps this pointer for as long as the form lives, so the field must stay
    // at its address while later fields are added.
    TEditField* f = &field;
    connect(btn, &QPushButton::clicked, this, [this, f, file] { BrowseRemote(f, file); });
    return field;
}

// Runs the browser modally. The field changes only when the user accepts; a failed connection is
// shown and ends the call before the browser opens.
void TEditorFTPForm::BrowseRemote(TEditField* field, bool file) {
    TBrowseFtpForm browser(this);
    try {
        // The settings as typed: the browser runs outside a project run.
        browser.Connect(Field("Host")->Text(), Field("Port")->Text().toInt(),
                        Field("Username")->Text(), Field("Password")->Text(),
                        Control<QCheckBox>("Passive")->isChecked());
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    if (browser.exec() == QDialog::Accepted)
        field->SetText(browser.ChosenPath(file));
}

TEditorFTPDownloadForm::TEditorFTPDownloadForm(QWidget* parent)
    : TEditorFTPForm(QStringLiteral("FTP download action"), parent) {
    // After the five connection rows come Source, IncludeSubFolders, Destination, OnlyNewer and
    // BreakOnZeroFiles; these five stay on Details when FinishPages takes the first five.
    AddRemote("Source", QStringLiteral("Remote:"), QStringLiteral("btnRemote"), true,
              QStringLiteral("Enter source."));
    Rename(AddCheck("IncludeSubFolders", QStringLiteral("Include subfolders")), "cbIncludeSub");
    AddFolder("Destination", QStringLiteral("Destination:")).Required =
        QStringLiteral("Enter destination.");
    Rename(AddCheck("OnlyNewer", QStringLiteral("Download only newer files")), "cbOnlyNewer");
    Rename(AddCheck("BreakOnZeroFiles", QStringLiteral("Break if no files are downloaded")),
           "cbBreakOnZeroFiles");
    FinishPages();
}

TEditorFTPUploadForm::TEditorFTPUploadForm(QWidget* parent)
    : TEditorFTPForm(QStringLiteral("FTP upload action"), parent) {
    AddFile("Source", QStringLiteral("Source:"), AllFilesFilter).Required =
        QStringLiteral("Enter source.");
    Rename(AddCheck("IncludeSubFolders", QStringLiteral("Include subfolders")), "cbIncludeSub");
    // The only remote field here that asks the browser for a folder path instead of a file path.
    AddRemote("Destination", QStringLiteral("Remote:"), QStringLiteral("btnRemote"), false);
    Rename(AddCheck("OnlyNewer", QStringLiteral("Upload only newer files")), "cbOnlyNewer");
    Rename(AddCheck("BreakOnZeroFiles", QStringLiteral("Break if no files are uploaded")),
           "cbBreakOnZeroFiles");
    FinishPages();
}

TEditorFTPListForm::TEditorFTPListForm(QWidget* parent)
    : TEditorFTPForm(QStringLiteral("FTP list action"), parent) {
    AddRemote("Source", QStringLiteral("Source:"), QStringLiteral("btnRemote"), true);
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
    // Has to come last in this constructor too, although only two detail rows remain.
    FinishPages();
}

TEditorFTPDeleteForm::TEditorFTPDeleteForm(QWidget* parent)
    : TEditorFTPForm(QStringLiteral("FTP delete action"), parent) {
    AddRemote("Source", QStringLiteral("Remote:"), QStringLiteral("btnRemote"), true,
              QStringLiteral("Enter source."));
    Rename(AddCheck("BreakOnZeroFiles", QStringLiteral("Break if no files are deleted")),
           "cbBreakOnZeroFiles");
    FinishPages();
}

TEditorFTPRenameForm::TEditorFTPRenameForm(QWidget* parent)
    : TEditorFTPForm(QStringLiteral("FTP rename action"), parent) {
    // Both paths are remote, so there are two browse buttons, and they need different object names
    // to be told apart.
    AddRemote("Source", QStringLiteral("Source:"), QStringLiteral("btnRemote"), true,
              QStringLiteral("Enter source."));
    AddRemote("Destination", QStringLiteral("Destination:"), QStringLiteral("btnDest"), true,
              QStringLiteral("Enter destination."));
    FinishPages();
}

// ---------------------------------------------------------------- mail

TEditorSendMailForm::TEditorSendMailForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Send mail action")));
    AddText("Host", QStringLiteral("Host:"));
    AddText("Port", QStringLiteral("Port:"));
    AddText("UserName", QStringLiteral("Username:"));
    Control<QLineEdit>(AddText("Password", QStringLiteral("Password:")).Property.constData())
        ->setEchoMode(QLineEdit::Password);
    AddText("Sender", QStringLiteral("Sender:"), true);
    Rename(AddCheck("Authenticate", QStringLiteral("Authenticate")), "cbAuthenticate");
    AddChoice("TLS", QStringLiteral("TLS:"),
              {QStringLiteral("No TLS support"), QStringLiteral("Implicit TLS"),
               QStringLiteral("Require TLS"), QStringLiteral("Explicit TLS")});
    Rename(AddText("SendTo", QStringLiteral("To:"), true), "eTo");
    AddText("Subject", QStringLiteral("Subject:"), true);
    AddMemo("Body", QStringLiteral("Body:"), true);
    AddFile("Attach", QStringLiteral("Attach:"), AllFilesFilter);
    // Seven rows go to the SMTP page: Host, Port, UserName, Password, Sender, Authenticate and
    // TLS. SendTo, Subject, Body and Attach stay behind. A field added above SendTo needs this
    // number raised.
    SplitOffPage(this, 7, QStringLiteral("tbSMTP"), QStringLiteral("SMTP"),
                 QStringLiteral("Parameters"));
    PageControl1->setTabText(PageControl1->indexOf(DetailsPage()),
                             TranslateText(QStringLiteral("Mail")));
    AddHeading(DetailsPage(), QStringLiteral("Mail"));
    // The attachment row was not moved, so its button is still searched for under Details; if none
    // has that name, nothing is renamed.
    if (auto* browse = DetailsPage()->findChild<QPushButton*>(QStringLiteral("btnAttach")))
        browse->setObjectName(QStringLiteral("btnBrowse"));
}

TEditorCheckMailForm::TEditorCheckMailForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Check mail action")));
    AddText("Host", QStringLiteral("Host:"));
    AddText("Port", QStringLiteral("Port:"));
    AddText("UserName", QStringLiteral("Username:"));
    Control<QLineEdit>(AddText("Password", QStringLiteral("Password:")).Property.constData())
        ->setEchoMode(QLineEdit::Password);
    // There are only four rows, so they stay on the one page and just get a heading.
    AddHeading(DetailsPage(), QStringLiteral("Parameters"));
}

void RegisterMailFtpEditors() {
    // The table is local, but the names are literals and the meta-objects are static, so the
    // pointers passed on stay valid after the function returns.
    const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TFTPDownloadAction", &TEditorFTPDownloadForm::staticMetaObject},
        {"TFTPUploadAction", &TEditorFTPUploadForm::staticMetaObject},
        {"TFTPListAction", &TEditorFTPListForm::staticMetaObject},
        {"TFTPDeleteAction", &TEditorFTPDeleteForm::staticMetaObject},
        {"TFTPRenameAction", &TEditorFTPRenameForm::staticMetaObject},
        {"TSendMailAction", &TEditorSendMailForm::staticMetaObject},
        {"TCheckMailAction", &TEditorCheckMailForm::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
}
