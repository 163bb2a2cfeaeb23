/*
 * Builds the settings dialog, checks the typed numbers at OK and applies the startup or service
 * choice. ConfigureMode decides which of the two is offered: FormShow reads the present state into
 * the check box, and btnOkClick acts when the box differs from that state. ConfigureMode and
 * Service therefore have to be set before the dialog is shown. The startup choice is kept as a
 * desktop file, whose text passes through the escaping helpers.
 */
#include "FSettings.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The caption is read as Latin-1, so it may not hold characters outside that set. The parent owns
// the new box.
QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// One argument of an Exec line: quoted when it holds anything but plain characters, with the
// characters that keep a meaning inside quotes escaped.
QString DesktopExecArgument(const QString& argument) {
    static const QString plain =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@");
    // An empty argument needs the quotes too, or nothing of it would be left on the line.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || !plain.contains(c);
    if (!quote)
        return argument;
    // The escapes are applied from the inside out. A dollar sign first gets one backslash, which
    // the last step doubles to two; a backslash in the argument becomes two and then four.
    QString escaped;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // A per cent sign would start a field code.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The file's own escape rules double every backslash once more.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A value of a desktop file line: line breaks would start a new key.
QString DesktopValue(QString value) {
    // Backslashes go first. After the line breaks, this step would also double the backslash of
    // each \n just inserted.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return value;
}

} // namespace

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages, 1);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("tbSettings"));
    pages->addTab(page, QStringLiteral("Settings"));
    auto* form = new QFormLayout(page);

    eTimerInterval = Edit("eTimerInterval", page);
    eTimerInterval->setText(QStringLiteral("10"));
    form->addRow(QStringLiteral("Timer interval (seconds):"), eTimerInterval);
    cbTimerEnabled = CheckBox("cbTimerEnabled", "Timer enabled", page);
    form->addRow(cbTimerEnabled);
    auto* hotkeyRow = new QHBoxLayout();
    eHotkey = Edit("eHotkey", page);
    btnCheck = new QPushButton(QStringLiteral("Check"), page);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    // An auto-default button takes over Enter while it has the focus; this leaves that role with
    // OK.
    btnCheck->setAutoDefault(false);
    hotkeyRow->addWidget(eHotkey, 1);
    hotkeyRow->addWidget(btnCheck);
    form->addRow(QStringLiteral("Quick run hotkey:"), hotkeyRow);
    ePassword = Edit("ePassword", page);
    ePassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password:"), ePassword);
    ePort = Edit("ePort", page);
    form->addRow(QStringLiteral("Port:"), ePort);
    cbRemoteConnections = CheckBox("cbRemoteConnections", "Enable remote connections", page);
    form->addRow(cbRemoteConnections);
    cbAtStartup = CheckBox("cbAtStartup", "Run OrvaneFlow Server at startup", page);
    form->addRow(cbAtStartup);
    cbService = CheckBox("cbService", "Run OrvaneFlow Service", page);
    form->addRow(cbService);
    lblServiceStatus = new QLabel(QStringLiteral("Service status"), page);
    lblServiceStatus->setObjectName(QStringLiteral("lblServiceStatus"));
    form->addRow(lblServiceStatus);
    // Kept hidden: the language is chosen elsewhere.
    lblLanguage = new QLabel(QStringLiteral("Language:"), page);
    eLanguage = new QComboBox(page);
    eLanguage->setObjectName(QStringLiteral("eLanguage"));
    form->addRow(lblLanguage, eLanguage);
    lblLanguage->hide();
    eLanguage->hide();

    auto* bottom = new QHBoxLayout();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    connect(btnCheck, &QPushButton::clicked, this, &TSettingsForm::btnCheckClick);
    connect(btnOk, &QPushButton::clicked, this, &TSettingsForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

// Runs at each show, so a dialog that is opened again reads the service or shortcut state afresh.
void TSettingsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TSettingsForm::FormShow() {
    if (ConfigureMode) {
        cbAtStartup->hide();
        // Remembered for btnOkClick, which compares the box with this value and does not ask
        // again. Without a Service the state counts as not running.
        m_serviceRunning = Service && Service->IsRunning();
        lblServiceStatus->setText(TranslateText(m_serviceRunning
                                                    ? QStringLiteral("Service running")
                                                    : QStringLiteral("Service not running")));
        cbService->setChecked(m_serviceRunning);
        cbService->show();
        lblServiceStatus->show();
    } else {
        cbService->hide();
        lblServiceStatus->hide();
        // The box shows whether the file exists; its contents are not looked at.
        cbAtStartup->setChecked(QFileInfo::exists(ShortcutPath()));
        cbAtStartup->show();
    }
}

void TSettingsForm::btnCheckClick() {
    // An empty std::function would throw when called, so it is tested first.
    ShowHotKeyState(CheckHotKey ? CheckHotKey(eHotkey->text()) : THotKeyState::Unknown);
}

// A key that the server itself holds is reported as available, just like a free one, since keeping
// it is no conflict.
void ShowHotKeyState(THotKeyState state) {
    switch (state) {
    case THotKeyState::Registered:
    case THotKeyState::Free:
        ShowInfo(TranslateText(QStringLiteral("This hotkey is available.")));
        break;
    case THotKeyState::Unknown:
        ShowError(TranslateText(
            QStringLiteral("Unknown hotkey. Use any combination of Ctrl, Alt, Shift or Win with "
                           "character. Example (Ctrl+Alt+S).")));
        break;
    case THotKeyState::Taken:
        ShowError(TranslateText(QStringLiteral("This hotkey is NOT available.")));
        break;
    }
}

void TSettingsForm::btnOkClick() {
    // The numbers are checked while the dialog is open, so that a typing error costs none of
    // the other edits.
    try {
        // A number that is refused arrives here as EAbort and ends the click before anything is
        // applied, with the dialog still open.
        CheckEditNumber(eTimerInterval);
        CheckEditNumber(ePort);
    } catch (const EAbort&) {
        return;
    }
    if (ConfigureMode) {
        if (Service) {
            // Only a change leads to a call: checked while not running installs, unchecked while
            // running uninstalls, and the two matching cases do nothing.
            if (cbService->isChecked() && !m_serviceRunning)
                Service->Install();
            else if (!cbService->isChecked() && m_serviceRunning)
                Service->Uninstall();
        }
    } else {
        // A shortcut that cannot be changed is not reported.
        const bool present = QFileInfo::exists(ShortcutPath());
        // As with the service, only a difference counts. A shortcut that is already there is kept
        // as it is and not written again.
        if (cbAtStartup->isChecked() && !present)
            CreateShortcut();
        else if (!cbAtStartup->isChecked() && present)
            QFile::remove(ShortcutPath());
    }
    // Reached by both modes, and also when the shortcut or service step changed nothing.
    accept();
}

QString ShortcutPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/OrvaneFlow Server.desktop");
}

bool CreateShortcut() {
    const QString path = ShortcutPath();
    // mkpath creates the missing parent folders and also succeeds when the folder exists, so false
    // means that there is no place for the file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString program = GetExeFileName();
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=OrvaneFlow Server\n");
    // Exec is split into arguments by its reader, so the program path needs the quoting rules as
    // well as the file's escapes. A path with a space, such as /opt/my app/server, is written in
    // double quotes.
    text += QStringLiteral("Exec=") + DesktopExecArgument(program) + QLatin1Char('\n');
    // Path is a single value that is not split, so spaces need no quotes here and the file's own
    // escapes are enough.
    text += QStringLiteral("Path=") + DesktopValue(QFileInfo(program).absolutePath()) +
            QLatin1Char('\n');
    return SafeRewriteFile(path, text.toUtf8());
}
