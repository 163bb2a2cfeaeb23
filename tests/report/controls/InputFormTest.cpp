/*
 * Tests an input form embedded in a report: its text becomes controls, the controls take values
 * from the report's variables, and a dialog puts widgets on them for the user to fill. On accept
 * the input is checked first and stored in the variables only if it passes, after which the
 * printed page can show it. The fixture loads one report template that carries both the form and a
 * page printing three of the variables. Messages are captured by a TInstalledRecorder, which has
 * to exist before the check that raises them. The last tests use single controls without a form or
 * window.
 */
#include "../ReportTestSupport.h"

#include "report/controls/qzInputForm.h"
#include "report/qzPrinter.h"
#include "report/qzrBands.h"
#include "stream/qzClassRegistry.h"
#include "support/RecordingInteraction.h"
#include <QImage>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Prints the text of an expression, so the page shows the variables.
class TFormValueText : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(QString Expr READ Expr WRITE SetExpr)
public:
    // Q_INVOKABLE exposes the constructor to the meta-object system, so an instance can be created
    // from the class's QMetaObject with just an owner.
    Q_INVOKABLE explicit TFormValueText(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    QString Expr() const { return m_exprText; }
    void SetExpr(const QString& value) { m_exprText = value; }
    // Must run before PrepareForPrint, which dereferences m_expr; until then the pointer is null.
    void Prepare() override { m_expr = GetPage()->NewExpression(m_exprText); }
    // The value is fixed here and kept as text, so Print only draws and never evaluates the
    // expression.
    void PrepareForPrint() override { m_text = m_expr->GetValue().ToString(); }
    void Print(int ofsX, int ofsY) override {
        QPainter* canvas = GetPage()->Printer().Canvas();
        canvas->setFont(Font()->ToQFont());
        const QRect r = PrintRect(ofsX, ofsY);
        // drawText with a point takes it as the left end of the baseline, so the text sits on the
        // middle line of the rectangle and is neither wrapped nor clipped to it.
        canvas->drawText(QPoint(r.left(), r.top() + r.height() / 2), m_text);
    }

private:
    QString m_exprText;
    QString m_text;
    std::unique_ptr<TqzRPNExpr> m_expr;
};

// The form shared by the tests. The Font.Charset line is there to cause exactly one load problem,
// and 'customer' is in lower case to show that variable names match regardless of case. ShipCombo
// and PaidCheck are nested in Panel1, so their Left and Top count from the panel. Items and
// ValuesList run in parallel: 'Post' stands for P and 'Courier' for C.
const char* const FormText[] = {
    "object Form1: TForm",
    "  Caption = 'Order'",
    "  ClientWidth = 320",
    "  ClientHeight = 150",
    "  Font.Charset = DEFAULT_CHARSET",
    "  object Label1: ToqLabel",
    "    Left = 8",
    "    Top = 12",
    "    Width = 80",
    "    Height = 16",
    "    Caption = 'Customer'",
    "  end",
    "  object CustomerEdit: ToqEdit",
    "    Left = 96",
    "    Top = 8",
    "    Width = 200",
    "    Height = 24",
    "    InputType = itString",
    "    Required = True",
    "    Variable = 'customer'",
    "    LookupLabel = Label1",
    "  end",
    "  object AmountEdit: ToqEdit",
    "    Left = 96",
    "    Top = 40",
    "    Width = 100",
    "    Height = 24",
    "    InputType = itCurrency",
    "    Variable = 'Amount'",
    "  end",
    "  object Panel1: ToqPanel",
    "    Left = 8",
    "    Top = 72",
    "    Width = 300",
    "    Height = 70",
    "    object ShipCombo: ToqComboBox",
    "      Left = 8",
    "      Top = 8",
    "      Width = 120",
    "      Height = 24",
    "      Style = csDropDownList",
    "      Items.Strings = (",
    "        'Post'",
    "        'Courier')",
    "      Variable = 'Ship'",
    "      Required = True",
    "      Use = vuValuesList",
    "      ValuesList.Strings = (",
    "        'P'",
    "        'C')",
    "    end",
    "    object PaidCheck: ToqCheckBox",
    "      Left = 140",
    "      Top = 8",
    "      Width = 100",
    "      Height = 20",
    "      Caption = 'Paid'",
    "      Variable = 'Paid'",
    "      CheckedValue = 'Y'",
    "      UncheckedValue = 'N'",
    "    end",
    "  end",
    "end",
};

// Builds a new list on each call, so a test may alter its lines without touching the others.
QStringList FormLines() {
    QStringList lines;
    for (const char* line : FormText)
        lines << QString::fromUtf8(line);
    return lines;
}

// Makes a string literal of the template syntax by doubling the inner quotes and wrapping the
// result: Caption = 'Order' becomes 'Caption = ''Order'''. The work is done on a copy because
// replace changes the string in place.
QString Quoted(const QString& s) {
    QString q = s;
    return QLatin1Char('\'') + q.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Builds the report text with the page and the form embedded as string lists. Their lines are
// complete object text themselves, so they pass through Quoted, and the quotes in Expr, already
// doubled once for the page, are doubled again.
QStringList TemplateLines() {
    QStringList page = {
        "object Form1: TqzrPageForm",
        "  object Page1: TqzrPage",
        "    PageSettings.PageSize = psCustom",
        "    PageSettings.PageWidth = 1500",
        "    PageSettings.PageHeight = 1000",
        "    object Body: TqzrBand",
        "      Top = 0",
        "      MMHeight = 200",
        "      BandType = btOnce",
        "      object Values: TFormValueText",
        "        MMLeft = 0",
        "        MMTop = 0",
        "        MMWidth = 1200",
        "        MMHeight = 80",
        "        Expr = '''Order of '' + VARVALUE(''Customer'') + '' ship '' + VARVALUE(''Ship'') "
        "+ "
        "'' paid '' + VARVALUE(''Paid'')'",
        "      end",
        "    end",
        "  end",
        "end",
    };
    QStringList lines = {"object Report1: TOrvaneReport", "  Variables = <"};
    // The loop below relies on this order: index 1 gets the currency type and index 3 closes the
    // collection, so adding or moving a name means changing those tests and the bound of 4.
    const char* const names[] = {"Customer", "Amount", "Ship", "Paid"};
    for (int i = 0; i < 4; ++i) {
        lines << "    item" << QStringLiteral("      Name = '%1'").arg(names[i]);
        if (i == 1)
            lines << "      DataType = itCurrency";
        // The last item's end also carries the ">" that closes the Variables collection.
        lines << (i == 3 ? "    end>" : "    end");
    }
    // Each list is closed by a ")" on its last string, not on a line of its own.
    lines << "  Page.Strings = (";
    for (int i = 0; i < page.size(); ++i)
        lines << "    " + Quoted(page[i]) + (i + 1 == page.size() ? ")" : "");
    const QStringList form = FormLines();
    lines << "  InputForm.Strings = (";
    for (int i = 0; i < form.size(); ++i)
        lines << "    " + Quoted(form[i]) + (i + 1 == form.size() ? ")" : "");
    lines << "end";
    return lines;
}

class InputForm : public ReportTestBase {
protected:
    void SetUp() override {
        ReportTestBase::SetUp();
        // Registered before the template is loaded, since the page text refers to TFormValueText
        // by its class name.
        RegisterClass<TFormValueText>();
        report = std::make_unique<TOrvaneReport>();
        report->SetFileName(folder + "/order.ovrep");
        LoadTemplate(report.get(), TemplateLines());
    }
    // Callers dereference the result unchecked, so the name has to be one of the four in
    // TemplateLines.
    TqzrVariable* Var(const char* name) { return report->Variables()->FindVariable(name); }

    // Created anew for each test, so values set in one do not reach the next.
    std::unique_ptr<TOrvaneReport> report;
};

} // namespace

TEST_F(InputForm, LoadsControlsByTheirClassNames) {
    TInputForm form(report->InputForm());
    // What the controls do not keep is reported and skipped.
    ASSERT_EQ(form.Problems().size(), 1);
    EXPECT_TRUE(form.Problems()[0].contains("Font.Charset")) << form.Problems()[0].toStdString();
    QStringList names;
    for (ToqControl* c : form.Controls())
        names << QString::fromLatin1(c->metaObject()->className()) + ":" + c->Name();
    // The list is flat and in text order, with a panel ahead of the controls inside it.
    EXPECT_EQ(names,
              (QStringList{"ToqLabel:Label1", "ToqEdit:CustomerEdit", "ToqEdit:AmountEdit",
                           "ToqPanel:Panel1", "ToqComboBox:ShipCombo", "ToqCheckBox:PaidCheck"}));
    // The name is looked up without regard to case: the form text has CustomerEdit.
    auto* edit = qobject_cast<ToqEdit*>(form.FindControl("customeredit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->LookupLabel(), "Label1");
    // Four of the six controls are editors; the label and the panel hold no value.
    EXPECT_EQ(form.Editors().size(), 4);
}

// The form filled through its windows sets the report's variables, and the page shows them.
TEST_F(InputForm, FilledThroughItsWidgets_SetsTheVariablesThePdfShows) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    // Set before LoadFromVariables so that the stored value C has to be translated through
    // ValuesList to the second item, "Courier".
    Var("Ship")->SetValue(Variant(QStringLiteral("C")));
    TInputForm form(report->InputForm());
    form.LoadFromVariables(*report->Variables());
    TInputFormDialog dialog(form);
    // Has to be set before accept, which checks the input against these variables and writes to
    // them.
    dialog.Variables = report->Variables();
    EXPECT_EQ(static_cast<QComboBox*>(dialog.WidgetOf("ShipCombo"))->currentText(), "Courier");
    static_cast<QLineEdit*>(dialog.WidgetOf("CustomerEdit"))->setText("O'Neil & Sons");
    static_cast<QLineEdit*>(dialog.WidgetOf("AmountEdit"))->setText("12.50");
    // Picks "Post", so the variable should receive P from ValuesList and not the visible text.
    static_cast<QComboBox*>(dialog.WidgetOf("ShipCombo"))->setCurrentIndex(0);
    static_cast<QCheckBox*>(dialog.WidgetOf("PaidCheck"))->setChecked(true);
    // A nested control's widget is a child of the panel's widget, which is what makes its
    // coordinates relative to the panel.
    EXPECT_EQ(dialog.WidgetOf("PaidCheck")->parentWidget(), dialog.WidgetOf("Panel1"));
    EXPECT_EQ(dialog.WidgetOf("AmountEdit")->geometry(), QRect(96, 40, 100, 24));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_EQ(Var("Customer")->Value().ToString(), "O'Neil & Sons");
    // Currency is a whole number of ten-thousandths: 12.50 × 10000 = 125000.
    EXPECT_EQ(Var("Amount")->StoredValue().ToCurrency(), 125000);
    EXPECT_EQ(Var("Ship")->Value().ToString(), "P");
    EXPECT_EQ(Var("Paid")->Value().ToString(), "Y");

    report->Printer().SetReferenceResolution(150, 150);
    report->OpenDatasets();
    const QString pdf = folder + "/order.pdf";
    report->ExportPdf(pdf);
    QProcess process;
    // The final "-" sends the extracted text to standard output, where it is read below.
    process.start("pdftotext", {"-layout", pdf, "-"});
    process.waitForFinished(60000);
    // simplified() collapses runs of spaces and line breaks, so the column padding from -layout
    // cannot break the comparison.
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains("Order of O'Neil & Sons ship P paid Y")) << text.toStdString();
}

// The window places a widget of each control where the form text puts it, inside its panel.
TEST_F(InputForm, WindowShowsTheControlsAtTheirPlaces) {
    Var("Customer")->SetValue(Variant(QStringLiteral("Ann Adams")));
    Var("Paid")->SetValue(Variant(QStringLiteral("Y")));
    TInputForm form(report->InputForm());
    // The variables are set first, because loading copies their values into the form at this
    // moment.
    form.LoadFromVariables(*report->Variables());
    TInputFormDialog dialog(form);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Order");
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.WidgetOf("CustomerEdit"))->text(), "Ann Adams");
    EXPECT_TRUE(static_cast<QCheckBox*>(dialog.WidgetOf("PaidCheck"))->isChecked());
    const QRect panel = dialog.WidgetOf("Panel1")->geometry();
    const QRect combo = dialog.WidgetOf("ShipCombo")->geometry();
    EXPECT_EQ(panel, QRect(8, 72, 300, 70));
    // Relative to Panel1: in the dialog the combo starts at (8 + 8, 72 + 8) = (16, 80).
    EXPECT_EQ(combo, QRect(8, 8, 120, 24));
    const QImage image = dialog.grab().toImage();
    // Lower bounds, since a grab is measured in device pixels and is larger than 320 × 150 on a
    // scaled screen.
    EXPECT_GE(image.width(), 320);
    EXPECT_GE(image.height(), 150);
    // With this variable set, the picture is also saved to that directory for viewing; otherwise
    // nothing is written.
    const QString dir = qEnvironmentVariable("OF_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + "/input-form.png");
}

TEST_F(InputForm, FailedCheckKeepsTheWindowOpenAndChangesNothing) {
    TInstalledRecorder recorder;
    TInputForm form(report->InputForm());
    TInputFormDialog dialog(form);
    dialog.Variables = report->Variables();
    // The form is not loaded from the variables here, so its edit stays empty while the variable
    // has a value that a wrong store would overwrite.
    Var("Customer")->SetValue(Variant(QStringLiteral("kept")));
    dialog.accept(); // the customer is required and empty
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(form.FailedControl(), "CustomerEdit");
    // One message although ShipCombo is required too: the check stops at the first control that
    // fails. The ASSERT also guards the index below.
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].endsWith("Insert something to CustomerEdit."));
    EXPECT_EQ(Var("Customer")->Value().ToString(), "kept");
}

TEST_F(InputForm, WithoutADisplayTheVariablesKeepTheCallersValues) {
    Var("Customer")->SetValue(Variant(QStringLiteral("Caller")));
    // States the precondition: the test is about a run without a display, where the call reports
    // success without asking the user.
    EXPECT_FALSE(HasDisplay());
    EXPECT_TRUE(ShowReportInputForm(*report));
    EXPECT_EQ(Var("Customer")->Value().ToString(), "Caller");
}

// A control bound to a variable the report lacks changes nothing, and the check says so once.
TEST_F(InputForm, UnknownVariable_ChangesNothingAndIsReportedOnce) {
    TInstalledRecorder recorder;
    QStringList lines = FormLines();
    // Only AmountEdit's line matches, because the search text includes the property name and the
    // quotes.
    lines.replaceInStrings("Variable = 'Amount'", "Variable = 'Amout'");
    TInputForm form(lines);
    auto* customer = qobject_cast<ToqEdit*>(form.FindControl("CustomerEdit"));
    auto* amount = qobject_cast<ToqEdit*>(form.FindControl("AmountEdit"));
    customer->SetText("Ann");
    amount->SetText("7");
    // Both required controls, CustomerEdit and ShipCombo, are filled, so the unknown variable is
    // the only thing left to report.
    qobject_cast<ToqComboBox*>(form.FindControl("ShipCombo"))->SetItemIndex(1);
    // 10000 is 1.00. If the edit's "7" were stored by mistake, the variable would hold 70000.
    Var("Amount")->SetValue(Variant::FromCurrency(qint64(10000)));
    // Unlike a failed required field, an unknown variable must not abort: an EAbort here would end
    // the test as a failure.
    form.ValidateInput(*report->Variables());
    ASSERT_EQ(recorder.service->shown.size(), 1)
        << recorder.service->shown.join('\n').toStdString();
    EXPECT_TRUE(recorder.service->shown[0].contains("AmountEdit (Amout)"))
        << recorder.service->shown[0].toStdString();
    form.SaveToVariables(*report->Variables());
    EXPECT_EQ(Var("Amount")->StoredValue().ToCurrency(), 10000);
    // The unmatched control does not keep the others from being stored.
    EXPECT_EQ(Var("Customer")->Value().ToString(), "Ann");
    EXPECT_EQ(recorder.service->shown.size(), 1) << "storing says nothing more";
}

TEST_F(InputForm, ControlsMoveValuesByTheirRules) {
    TInstalledRecorder recorder;
    // One variable serves all the cases in turn, and its value carries over, so a case that
    // expects no change first writes "before" itself.
    auto* v = Var("Customer");
    // A case runs code on the variable, then the loop compares the variable's text and the
    // message. A non-null message also means that run must end in EAbort.
    struct TCase {
        const char* what;
        std::function<void(TqzrVariable&)> run;
        const char* stored;  // the variable's text afterwards
        const char* message; // the error shown, or nullptr
    };
    const TCase cases[] = {
        {"check box stores its checked value",
         [](TqzrVariable& var) {
             // Never checked, so the unchecked value N is stored. "CUSTOMER" still matches the
             // variable Customer.
             ToqCheckBox c;
             c.SetVariable("CUSTOMER");
             c.SetCheckedValue("Y");
             c.SetUncheckedValue("N");
             c.SaveToVariable(var);
         },
         "N", nullptr},
        {"check box loads y as checked",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("y")));
             ToqCheckBox c;
             c.SetVariable("Customer");
             c.SetCheckedValue("Y");
             c.LoadFromVariable(var);
             // Writes the observed state back into the variable, so the loop's text comparison can
             // check it; the list box case below does the same with its index.
             var.SetValue(Variant(c.Checked() ? QStringLiteral("checked") : QStringLiteral("not")));
         },
         "checked", nullptr},
        {"values list without the value clears the selection",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("X")));
             ToqListBox c;
             c.SetVariable("Customer");
             c.SetItems({"a", "b"});
             c.SetValuesList({"A", "B"});
             c.SetUse(ToqItemsControl::vuValuesList);
             // Starts from a real selection, so the expected -1 proves that loading cleared it: X
             // is in neither ValuesList entry.
             c.SetItemIndex(1);
             c.LoadFromVariable(var);
             var.SetValue(Variant(QString::number(c.ItemIndex())));
         },
         "-1", nullptr},
        {"item index is stored as a number",
         [](TqzrVariable& var) {
             ToqListBox c;
             c.SetVariable("Customer");
             c.SetItems({"a", "b"});
             // In this mode ValuesList is not needed; the zero-based index itself is stored, here
             // 1 for "b".
             c.SetUse(ToqItemsControl::viItemIndex);
             c.SetItemIndex(1);
             c.SaveToVariable(var);
         },
         "1", nullptr},
        {"a free combo box stores its text",
         [](TqzrVariable& var) {
             ToqComboBox c;
             c.SetVariable("Customer");
             c.SetItems({"a", "b"});
             c.SetText("typed");
             c.SaveToVariable(var);
         },
         "typed", nullptr},
        {"required combo with typed text and no item",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("before")));
             ToqComboBox c;
             c.SetName("Combo1");
             c.SetRequired(true);
             // Typed text does not satisfy Required; an item must be selected.
             c.SetText("typed");
             c.ValidateInput();
         },
         "before", "Select item from Combo1."},
        {"integer edit with an empty text",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("before")));
             ToqEdit c;
             c.SetName("Edit1");
             c.SetInputType(ToqEdit::itInteger);
             // Required is not set here: an empty text fails simply because it is not an integer.
             c.ValidateInput();
         },
         "before", "Insert integer to Edit1."},
        {"date edit with no date",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("before")));
             ToqEdit c;
             c.SetName("Edit2");
             c.SetInputType(ToqEdit::itDate);
             // There is no month 31, so the text cannot be read as a date in day-first or
             // month-first order.
             c.SetText("31.31.2026");
             c.ValidateInput();
         },
         "before", "Insert date to Edit2."},
        {"a name that is not the variable's changes nothing",
         [](TqzrVariable& var) {
             var.SetValue(Variant(QStringLiteral("before")));
             ToqEdit c;
             // One letter longer than the variable's name: the whole name has to match, not just
             // its beginning.
             c.SetVariable("Customers");
             c.SetText("other");
             c.SaveToVariable(var);
         },
         "before", nullptr},
    };
    for (const TCase& c : cases) {
        // Cleared per case, so the count below covers this case's messages alone.
        recorder.service->shown.clear();
        bool aborted = false;
        try {
            c.run(*v);
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(v->Value().ToString(), c.stored) << c.what;
        EXPECT_EQ(aborted, c.message != nullptr) << c.what;
        if (c.message) {
            // A failed ASSERT leaves the whole test, so the remaining cases do not run.
            ASSERT_EQ(recorder.service->shown.size(), 1) << c.what;
            // Compares just the ending, which leaves room for text ahead of the message.
            EXPECT_TRUE(recorder.service->shown[0].endsWith(c.message))
                << recorder.service->shown[0].toStdString();
        }
    }
}

TEST_F(InputForm, DatesGoBackAsTheyCame) {
    const TFormatSettings saved = FormatSettings();
    for (const char* format : {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd"}) {
        FormatSettings().ShortDateFormat = format;
        // Kept in step with the format: '-' for yyyy-mm-dd and '/' for the other two.
        FormatSettings().DateSeparator = QString(format).contains('-') ? '-' : '/';
        ToqEdit edit;
        edit.SetVariable("Customer");
        edit.SetInputType(ToqEdit::itDate);
        // 4 March is chosen because day and month can be swapped and still form a date; reading it
        // in the wrong order would give 3 April and fail the comparison.
        Var("Customer")->SetValue(Variant::FromDateTime(EncodeDate(2026, 3, 4)));
        edit.LoadFromVariable(*Var("Customer"));
        edit.SaveToVariable(*Var("Customer"));
        EXPECT_EQ(Var("Customer")->StoredValue().ToDateTime(), EncodeDate(2026, 3, 4)) << format;
    }
    // The settings are global, so later tests would otherwise run with the last format. EXPECT
    // does not leave the loop on failure, so this line is still reached.
    FormatSettings() = saved;
}

#include "InputFormTest.moc"
