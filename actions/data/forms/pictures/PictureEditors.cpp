/*
 * Builds the forms of four picture actions, mostly as fields tied to action properties by name,
 * each with a second, separate object name on its widget. The capture form adds four edits outside
 * that scheme and so moves their values to and from the action itself, and only for area mode. The
 * acquire form offers the scanner names found by SANE but accepts a typed one.
 * RegisterPictureEditors connects the forms to their action class names.
 */
#include "PictureEditors.h"

#include "actions/data/pictures/ActionCaptureImage.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "flow/forms/FActionEdit.h"
#include "platform/scanner/SaneScanner.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QVBoxLayout>

namespace {

// Captions and patterns alternate, separated by bars, so the four formats make eight parts. Keep
// the pairs together when adding one.
const char* const SaveFilter =
    "JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|TIFF (*.tif)|*.tif";

// The bold section title at the top of the editor's "Details" page.
void AddSection(TFieldsEditForm* form, const char* title) {
    QWidget* details = form->DetailsPage();
    auto* label = new QLabel(TranslateText(QString::fromUtf8(title)), details);
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // The heading goes to index 0, so it stays on top whether fields are added before or after it.
    // The unchecked cast needs a QVBoxLayout as the page's layout.
    static_cast<QVBoxLayout*>(details->layout())->insertWidget(0, label);
}

// Sets the widget's object name, which may differ from the property: the field "Destination" has a
// widget called "eDest", yet Control and Field lookups go on using the property name.
void Name(TEditField& field, const char* name) {
    field.Control->setObjectName(QString::fromLatin1(name));
}

} // namespace

TEditorResizeImageForm::TEditorResizeImageForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Resize image action")));
    AddSection(this, "Resize image");
    Name(AddFolder("Source", QStringLiteral("Source:")), "eSource");
    Name(AddFolder("Destination", QStringLiteral("Destination:")), "eDest");
    // The object names eWidth and eHeight stand for the properties NewWidth and NewHeight, so a
    // lookup by property needs the longer names.
    Name(AddNumber("NewWidth", QStringLiteral("Width:")), "eWidth");
    Name(AddNumber("NewHeight", QStringLiteral("Height:")), "eHeight");
    Name(AddCheck("Resize", QStringLiteral("Resize")), "cbResize");
    Name(AddCheck("KeepAspectRatio", QStringLiteral("Keep aspect ratio")), "cbAspect");
    Name(AddCheck("FlipH", QStringLiteral("Flip horizontal")), "cbFlipH");
    Name(AddCheck("FlipV", QStringLiteral("Flip vertical")), "cbFlipV");
}

TEditorWatermarkForm::TEditorWatermarkForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Watermark action")));
    AddSection(this, "Watermark");
    Name(AddFolder("Source", QStringLiteral("Source:")), "eSource");
    Name(AddFolder("Destination", QStringLiteral("Destination:")), "eDest");
    Name(AddFile("Watermark", QStringLiteral("Watermark:"),
                 QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.ico *.pcx *.tga *.tiff "
                                "*.wmf)|*.png;*.bmp;*.jpg;*.jpeg;*.ico;*.pcx;*.tga;*.tiff;*.wmf")),
         "eWatermark");
    Name(AddChoice("Position", QStringLiteral("Position:"),
                   {QStringLiteral("Top left"), QStringLiteral("Top right"),
                    QStringLiteral("Bottom left"), QStringLiteral("Bottom right")}),
         "ePosition");
    Name(AddNumber("Opacity", QStringLiteral("Opacity:")), "eOpacity");
}

TCaptureImageEditor::TCaptureImageEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Capture image action")));
    AddSection(this, "Capture image");
    Name(AddFile("Destination", QStringLiteral("Destination:"), QString::fromLatin1(SaveFilter),
                 true, true),
         "eDest");
    // The order matters: SaveToAction compares the chosen index with cmArea, so "Area", at index
    // 2, has to sit at the position equal to that enum value.
    Name(AddChoice(
             "CaptureMode", QStringLiteral("Mode:"),
             {QStringLiteral("Screen"), QStringLiteral("Active Window"), QStringLiteral("Area")}),
         "eMode");
    // Edit is a reference to the member pointer, so the assignment in the loop sets eLeft, eTop,
    // eWidth and eHeight themselves, even though the table is const.
    const struct {
        QLineEdit*& Edit;
        const char* Name;
        const char* Label;
    } edges[] = {{eLeft, "eLeft", "Left:"},
                 {eTop, "eTop", "Top:"},
                 {eWidth, "eWidth", "Width:"},
                 {eHeight, "eHeight", "Height:"}};
    for (const auto& e : edges) {
        e.Edit = new QLineEdit();
        e.Edit->setObjectName(QString::fromLatin1(e.Name));
        // These rows are bare widgets without a property, which is why loading and saving them is
        // done by hand below.
        AddWidgetRow(QString::fromLatin1(e.Label), e.Edit);
    }
}

void TCaptureImageEditor::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    const auto* capture = qobject_cast<TCaptureImageAction*>(Action());
    // The cast also gives null when there is no action or one of another class. In the other modes
    // the four edits are left as they are.
    if (!capture || capture->CaptureMode() != cmArea)
        return;
    eLeft->setText(QString::number(capture->CaptureX()));
    eTop->setText(QString::number(capture->CaptureY()));
    eWidth->setText(QString::number(capture->CaptureW()));
    eHeight->setText(QString::number(capture->CaptureH()));
}

void TCaptureImageEditor::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    // The mode is read from the combo box, so the user's present choice counts. Outside area mode
    // the action keeps the edges it already had.
    if (!Action() || Control<QComboBox>("CaptureMode")->currentIndex() != int(cmArea))
        return;
    const QMetaObject* meta = Action()->metaObject();
    const struct {
        const QLineEdit* Edit;
        const char* Property;
    } edges[] = {
        {eLeft, "CaptureX"}, {eTop, "CaptureY"}, {eWidth, "CaptureW"}, {eHeight, "CaptureH"}};
    // Converted as whole numbers: a text that is none fails the save with the conversion error.
    for (const auto& e : edges) {
        // The property is found by name, and its type decides how the text is converted. Edges are
        // written one by one: with "10" for left and "abc" for top, CaptureX is already 10 when
        // the conversion of top fails.
        const QMetaProperty property = meta->property(meta->indexOfProperty(e.Property));
        property.write(Action(), TextToPropertyValue(e.Edit->text(), property));
    }
}

TAquireImageEditor::TAquireImageEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Aquire image action")));
    AddSection(this, "Aquire image");
    // Editable, so that a source that is not connected now keeps its name.
    TEditField& source = AddEditableList("Source", QStringLiteral("Source:"));
    Name(source, "eSource");
    auto* sources = static_cast<QComboBox*>(source.Control);
    // The lambda copies the combo box pointer, not the local reference to the field, which is gone
    // by the time the step runs.
    AddFillStep([sources] {
        // Clearing first keeps names from doubling when the step runs again. It also empties the
        // typed text, so filling has to happen before the action's source name is loaded.
        sources->clear();
        try {
            sources->addItems(TSaneScanner::Instance().SourceNames());
        } catch (const Exception&) {
            // Without SANE the list stays empty and a name can still be typed.
        }
    });
    Name(AddFile("Destination", QStringLiteral("Destination:"), QString::fromLatin1(SaveFilter),
                 true, true),
         "eDest");
    Name(AddChoice("RequestedImageFormat", QStringLiteral("Requested format:"),
                   {QStringLiteral("Black and White"), QStringLiteral("Gray16"),
                    QStringLiteral("Gray256"), QStringLiteral("Color16"),
                    QStringLiteral("Color256"), QStringLiteral("TrueColor")}),
         "eFormat");
    Name(AddCheck("ShowUI", QStringLiteral("Show UI")), "cbShowUI");
    Name(AddCheck("ShowProgress", QStringLiteral("Show progress")), "cbShowProgress");
}

void RegisterPictureEditors() {
    // The strings must match the action class names exactly; the compiler checks only the editor
    // side.
    RegisterActionEditor("TResizeImageAction", &TEditorResizeImageForm::staticMetaObject);
    RegisterActionEditor("TWatermarkAction", &TEditorWatermarkForm::staticMetaObject);
    RegisterActionEditor("TCaptureImageAction", &TCaptureImageEditor::staticMetaObject);
    RegisterActionEditor("TAquireImageAction", &TAquireImageEditor::staticMetaObject);
}
