#pragma once

// The pictures of the message kinds: 0 success, 1 error, 2 information, 6 running. One
// instance, owned by the application, created on first use.

#include <QObject>

class TImageList;

class TDataModuleMessages : public QObject {
    Q_OBJECT
public:
    explicit TDataModuleMessages(QObject* owner = nullptr);
    ~TDataModuleMessages() override;
    TImageList* ImagesMessages() const { return m_imagesMessages; }

private:
    TImageList* m_imagesMessages;
};

TDataModuleMessages* DataModuleMessages();
TImageList* GetMessageImages();
