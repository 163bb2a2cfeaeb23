/*
 * Shows the elements of an XML document as a tree in a modal dialog and turns the chosen one into
 * a slash-separated path. Both static entry points follow one course: make the form, fill the tree
 * from a file or from a node's children, run the dialog, and copy the path out on OK. The tree
 * items hold copies of names and values, not node pointers, so the path comes from the items
 * alone.
 */
#include "FXmlPath.h"

#include "actions/data/xml/XmlDocument.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "ui/qzWindowUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The full name stays in the item: the shown one may be cut.
constexpr int NameRole = Qt::UserRole;
// Limits the shown name and value only; the path is built from the full name under NameRole.
constexpr int ShownLength = 255;

} // namespace

TSelectXmlPathForm::TSelectXmlPathForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TSelectXmlPathForm"));
    setWindowTitle(TranslateText(QStringLiteral("Select XML path")));
    auto* layout = new QVBoxLayout(this);
    vst = new QTreeWidget(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setHeaderLabels({TranslateText(QStringLiteral("Node")),
                          TranslateText(QStringLiteral("Value")),
                          TranslateText(QStringLiteral("Attributes"))});
    vst->setColumnWidth(0, 250);
    vst->setColumnWidth(1, 100);
    vst->setColumnWidth(2, 100);
    layout->addWidget(vst, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOk = new QPushButton(TranslateText(QStringLiteral("OK")), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(TranslateText(QStringLiteral("Cancel")), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(480, 400);
    setFixedSize(size());
    connect(btnOk, &QPushButton::clicked, this, &TSelectXmlPathForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where TXmlDocument is a complete type: the unique_ptr member needs that to delete
// it, and the header only declares the class.
TSelectXmlPathForm::~TSelectXmlPathForm() = default;

// The file is parsed into a local document first, so an exception from the load leaves the earlier
// document and tree as they were.
void TSelectXmlPathForm::LoadFile(const QString& fileName) {
    auto document = std::make_unique<TXmlDocument>();
    document->LoadFromFile(fileName);
    m_document = std::move(document);
    vst->clear();
    Fill(m_document->ChildNodes());
}

void TSelectXmlPathForm::SetStartNode(TXmlDomNode* node) {
    vst->clear();
    if (node)
        Fill(node->ChildNodes());
}

void TSelectXmlPathForm::Fill(const std::vector<TXmlDomNode*>& nodes) {
    const QIcon images[] = {style()->standardIcon(QStyle::SP_DirIcon),
                            style()->standardIcon(QStyle::SP_FileIcon)};
    // Without recursion: a deep document must not exhaust the stack.
    using TLevel = std::pair<std::vector<TXmlDomNode*>, QTreeWidgetItem*>;
    std::vector<TLevel> pending{{nodes, nullptr}};
    while (!pending.empty()) {
        const TLevel level = std::move(pending.back());
        pending.pop_back();
        QTreeWidgetItem* parentItem = level.second;
        std::vector<TLevel> children;
        for (const TXmlDomNode* child : level.first) {
            if (child->Kind() != TXmlDomNode::Element)
                continue;
            auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(vst);
            item->setText(0, child->Name().left(ShownLength));
            item->setData(0, NameRole, child->Name());
            // A value, and with it the file icon, is shown only for an element that holds nothing
            // but text; one with child elements gets the folder icon.
            const std::optional<QString> value =
                child->HoldsOnlyText() ? child->NodeValue() : std::nullopt;
            if (value)
                item->setText(1, value->left(ShownLength));
            item->setText(2, TranslateText(child->Attributes().empty() ? QStringLiteral("No")
                                                                       : QStringLiteral("Yes")));
            item->setIcon(0, images[value ? 1 : 0]);
            children.push_back({child->ChildNodes(), item});
        }
        // Reversed onto the stack, so that siblings are filled in document order.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    vst->expandAll();
    // With a current item set, OK works at once, without a click in the tree.
    if (vst->topLevelItemCount() > 0)
        vst->setCurrentItem(vst->topLevelItem(0));
}

// Climbs from the chosen item to the top, putting each name in front: c below b below a grows from
// /c to /b/c to /a/b/c. Siblings of the same name give the same path, as no index is added. In an
// empty tree there is no current item, and the dialog stays open.
void TSelectXmlPathForm::btnOkClick() {
    QTreeWidgetItem* item = vst->currentItem();
    if (!item)
        return;
    QString path;
    for (; item; item = item->parent())
        path.prepend(QLatin1Char('/') + item->data(0, NameRole).toString());
    m_path = path;
    accept();
}

bool TSelectXmlPathForm::Execute(QWidget* parent, const QString& fileName, QString& path) {
    TSelectXmlPathForm form(parent);
    try {
        form.LoadFile(fileName);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
    CenterWindow(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    path = form.Path();
    return true;
}

// The node's own name is not part of the path, since the tree starts at its children. A null node
// gives an empty tree, which can only be cancelled.
bool TSelectXmlPathForm::ExecuteOnNode(QWidget* parent, TXmlDomNode* node, QString& path) {
    TSelectXmlPathForm form(parent);
    form.SetStartNode(node);
    CenterWindow(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    path = form.Path();
    return true;
}
