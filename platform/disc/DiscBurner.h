#pragma once

// Writing files to a CD or DVD in one pass, over libburn (drives, erasing, writing) and
// libisofs (the ISO 9660 layout with Rock Ridge and Joliet names). A writer is chosen by the
// name the scan lists it under, or as "stdio:<file>", a pseudo-drive that writes the disc
// image into a file (the tests burn that way).

#include <QString>
#include <QStringList>

#include <functional>

// libburn declares its types in a namespace of its own when read by C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_source;
struct burn_write_opts;
struct burn_disc;
struct burn_session;
struct burn_track;
} // namespace burn
struct Iso_Image;

class TDiscBurner {
public:
    enum TDiscState {
        dsEmpty = 0,
        dsAppendable = 1,
        dsComplete = 2,
        dsOther = 3,
        dsUnreadable = -1
    };

    // Starts the drive layer; raises when it cannot be started.
    TDiscBurner();
    ~TDiscBurner();
    TDiscBurner(const TDiscBurner&) = delete;
    TDiscBurner& operator=(const TDiscBurner&) = delete;

    // The writers the scan finds, as "vendor product (address)".
    static QStringList ListWriters();

    // Takes the writer; raises naming it when it cannot be taken.
    void SelectDevice(const QString& name);
    // True once the drive reports a disc state within the time.
    bool UnitReady(int timeoutMs);
    TDiscState DiscState();

    // Starts a quick erase; Busy is true until it ends; EraseFailed tells how it ended.
    void StartErase();
    bool EraseFailed();

    // Files go into the root folder of the layout in the order added.
    void AddFile(const QString& path);
    // Builds the layout; raises with the layout's error.
    void BuildLayout(bool closeDisc);
    // In 2048-byte blocks.
    qint64 CapacityBlocks() const { return m_capacityBlocks; }
    qint64 UsedBlocks() const { return m_usedBlocks; }
    qint64 LayoutBlocks() const { return m_layoutBlocks; }

    // Starts writing the layout; Busy is true until it ends; WriteError is empty on success.
    void StartWrite();
    QString WriteError();
    qint64 BytesWritten();

    bool Busy();
    // Share of an erase done, in percent.
    int EraseProgress();
    void Eject();

private:
    QString TakeMessages();

    burn::burn_drive_info* m_infos = nullptr;
    burn::burn_drive* m_drive = nullptr;
    Iso_Image* m_image = nullptr;
    burn::burn_source* m_source = nullptr;
    burn::burn_write_opts* m_options = nullptr;
    burn::burn_disc* m_disc = nullptr;
    burn::burn_session* m_session = nullptr;
    burn::burn_track* m_track = nullptr;
    qint64 m_capacityBlocks = 0;
    qint64 m_usedBlocks = 0;
    qint64 m_layoutBlocks = 0;
    bool m_eject = false;
    bool m_eraseRefused = false;
};
