// The control translators and the start-up of a program that translates its windows.
#include "core/qzCRC32.h"
#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"
#include "ui/qzTranslators.h"

#include "support/TestSupport.h"
#include "support/TestTranslator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(ControlHandlers, TranslateForm_TranslatesEveryRegisteredKindOnce) {
    RegisterControlTranslators();
    RegisterControlTranslators(); // a second call registers nothing more
    TGlobal g;
    // Brackets mark a translated text, so "Name:" becomes "[Name:]". "Edit text" is listed on
    // purpose: if it stays plain, the handler left it alone, and not because an entry was lacking.
    for (const char* english : {"Options", "&OK", "Name:", "Enabled", "General", "Column", "&File",
                                "&Open", "Tool", "Tip", "Type it", "First", "Hint", "Edit text"})
        g.engine.table.insert(english, QStringLiteral("[%1]").arg(english));

    QDialog form;
    form.setWindowTitle("Options");
    auto* button = new QPushButton("&OK", &form);
    button->setToolTip("Hint");
    auto* label = new QLabel("Name:", &form);
    auto* check = new QCheckBox("Enabled", &form);
    auto* tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, "General");
    auto* tree = new QTreeWidget(&form);
    tree->setHeaderLabels({"Column"});
    auto* menu = new QMenu("&File", &form);
    auto* action = menu->addAction("&Open");
    auto* tool = new QToolButton(&form);
    tool->setText("Tool");
    tool->setToolTip("Tip");
    auto* edit = new QLineEdit("Edit text", &form);
    edit->setPlaceholderText("Type it");
    auto* combo = new QComboBox(&form);
    // A leading ">" keeps an item out of translation and is itself removed, so ">Kept" ends as
    // "Kept".
    combo->addItems({"First", ">Kept"});
    auto* spin = new QSpinBox(&form);
    // A spin box and an editable combo box each hold an inner line edit. Their contents are
    // values, so the engine must not be asked for "5" or "typed".
    spin->setValue(5);
    auto* editableCombo = new QComboBox(&form);
    editableCombo->setEditable(true);
    editableCombo->setEditText("typed");

    // One call on the form reaches its title, the child controls, the menu and the action in it.
    TranslateForm(&form);

    EXPECT_EQ(form.windowTitle(), "[Options]");
    EXPECT_EQ(button->text(), "[&OK]");
    EXPECT_EQ(button->toolTip(), "[Hint]");
    EXPECT_EQ(label->text(), "[Name:]");
    EXPECT_EQ(check->text(), "[Enabled]");
    EXPECT_EQ(tabs->tabText(0), "[General]");
    EXPECT_EQ(tree->headerItem()->text(0), "[Column]");
    EXPECT_EQ(menu->title(), "[&File]");
    EXPECT_EQ(action->text(), "[&Open]");
    EXPECT_EQ(tool->text(), "[Tool]");
    EXPECT_EQ(tool->toolTip(), "[Tip]");
    EXPECT_EQ(edit->text(), "Edit text"); // the user's value, never translated
    EXPECT_EQ(edit->placeholderText(), "[Type it]");
    EXPECT_EQ(combo->itemText(0), "[First]");
    EXPECT_EQ(combo->itemText(1), "Kept");
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(editableCombo->currentText(), "typed");
    // Every text was asked for once: nothing was translated twice.
    QStringList unique = g.engine.asked;
    // Equal lists mean that no text was asked for twice. This works only while each text occurs
    // once on the form, so a control added here needs a text of its own.
    unique.removeDuplicates();
    EXPECT_EQ(g.engine.asked, unique);
    EXPECT_FALSE(g.engine.asked.contains("5"));
    EXPECT_FALSE(g.engine.asked.contains("typed"));
}

TEST(ControlHandlers, DefaultStateAndUnknownClasses_DoNothing) {
    RegisterControlTranslators();
    TGlobal g;
    g.engine.table.insert("Text", "[Text]");
    QWidget plain;
    plain.setWindowTitle("Text");
    // The table does hold "Text", so the unchanged title is due to the class alone.
    TranslateComponent(&plain); // no handler for QWidget
    EXPECT_EQ(plain.windowTitle(), "Text");
    QPushButton button("Text");
    // A push button has a handler, but in this state it must leave the caption as it is.
    g.translator.SetState(tsDefault);
    TranslateComponent(&button);
    EXPECT_EQ(button.text(), "Text");
    g.translator.SetState(tsTranslate);
    // The control passed in is translated itself, not just its children.
    TranslatePanel(&button);
    EXPECT_EQ(button.text(), "[Text]");
}

TEST(ControlHandlers, TreeAndTableHeaders) {
    RegisterTranslateHandlers(nullptr);
    TGlobal g;
    g.engine.table.insert("Variable", "[Variable]");
    g.engine.table.insert("Key", "[Key]");
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({"Variable"});
    QTreeView visible;
    visible.setModel(&model);
    TranslateComponent(&visible);
    // A tree view keeps no header texts of its own, so the translation is written into the model
    // and read back from there.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "[Variable]");

    QStandardItemModel hiddenModel(0, 1);
    hiddenModel.setHorizontalHeaderLabels({"Variable"});
    QTreeView hidden;
    hidden.setModel(&hiddenModel);
    // With its header hidden the view must not touch the model, although the table knows
    // "Variable".
    hidden.setHeaderHidden(true);
    TranslateComponent(&hidden);
    EXPECT_EQ(hiddenModel.headerData(0, Qt::Horizontal).toString(), "Variable");

    QTableWidget values(0, 1);
    values.setHorizontalHeaderLabels({"Key"});
    TranslateComponent(&values);
    EXPECT_EQ(values.horizontalHeaderItem(0)->text(), "[Key]");
}

TEST(Startup, CreateGlobalTranslator_FollowsTheUserIni) {
    const QString ini = GetUserIniFileName("OrvaneFlow");
    const QString language = GetExePath() + "test_flow_translate.lng";
    // Removes both files in its destructor, so they also go when an ASSERT leaves the test early.
    // Declared first, it runs after the later owner and its translator are gone.
    struct TCleanup {
        QString a, b;
        ~TCleanup() {
            QFile::remove(a);
            QFile::remove(b);
        }
    } cleanup{ini, language};

    // No file named: translation stays off.
    {
        // The translator lives as long as this owner, so the end of the block removes it and the
        // global pointer is null again.
        QObject owner;
        TqzTranslate* tr = CreateGlobalTranslator(&owner);
        EXPECT_EQ(GlobalTranslator(), tr);
        // Without settings the translator and its engine exist, but the state passes texts through
        // unchanged.
        EXPECT_EQ(tr->State(), tsDefault);
        EXPECT_NE(tr->TranslateEngine(), nullptr);
        EXPECT_EQ(TranslateText("Error"), "Error");
    }
    EXPECT_EQ(GlobalTranslator(), nullptr);

    {
        QFile f(language);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A line of the language file is the CRC32 of the English text as a decimal number, "="
        // and the translation. The block closes the file, so that everything is written before it
        // is loaded.
        f.write(QByteArray::number(TextCRC32("Error")) + "=Fehler\r\n");
    }
    // The lookup takes two steps: "eLanguage" names the language, and the "Languages" section
    // gives the file for that name, here without a path although the file lies beside the program.
    ASSERT_TRUE(WriteIniString(ini, "Settings", "eLanguage", "German"));
    ASSERT_TRUE(WriteIniString(ini, "Languages", "German", "test_flow_translate.lng"));
    // The value 1 shows up below as TranslateOnTheFly() on the engine.
    ASSERT_TRUE(WriteIniInteger(ini, "Settings", "TranslatorMode", 1));
    QObject owner;
    TqzTranslate* tr = CreateGlobalTranslator(&owner);
    EXPECT_EQ(tr->State(), tsTranslate);
    auto* engine = qobject_cast<TqzTranslateEngineStrings*>(tr->TranslateEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->TranslateOnTheFly());
    EXPECT_EQ(TranslateText("Error"), "Fehler");
    QPushButton button("Error");
    TranslateComponent(&button);
    EXPECT_EQ(button.text(), "Fehler");
}
