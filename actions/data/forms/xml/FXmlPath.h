#pragma once

// "Select XML path": a document's element tree, from which the XML editors take a path.

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TXmlDocument;
class TXmlDomNode;

class TSelectXmlPathForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectXmlPathForm(QWidget* parent = nullptr);
    ~TSelectXmlPathForm() override;

    // The tree is made from the file's top-level elements; raises the document's errors.
    void LoadFile(const QString& fileName);
    // Or from the children of a node the caller keeps alive while the form is open.
    void SetStartNode(TXmlDomNode* node);
    // The path of the node chosen with OK.
    QString Path() const { return m_path; }

    // Shows the picker over a file (errors shown in an error box); true and the path on OK.
    static bool Execute(QWidget* parent, const QString& fileName, QString& path);
    // The same over the children of a node.
    static bool ExecuteOnNode(QWidget* parent, TXmlDomNode* node, QString& path);

    void btnOkClick();

    QTreeWidget* vst = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Fill(const std::vector<TXmlDomNode*>& nodes);

    std::unique_ptr<TXmlDocument> m_document;
    QString m_path;
};
