// The desktop clipboard of a Wayland session: the text as the selection of
// the compositor's seat through the data-control protocol
// (zwlr_data_control_manager_v1), which wlroots compositors and KWin offer.
// The source answers every program that pastes until another selection
// replaces it.
#include "systems/DesktopClipboard.h"

#include "QsLog.h"
#include "systems/linux/WaylandConnection.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QDateTime>

#include <memory>
#include <mutex>

#include <unistd.h>

#include <wayland-client.h>

namespace {

// Offered together for each text; onSend() answers with the same UTF-8 bytes whichever type was
// asked for.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

// Lives until the program ends; used in the connection's thread.
class DataControl
{
public:
    explicit DataControl(std::shared_ptr<WaylandConnection> connection) : m_connection(std::move(connection)) {}

    // At the program's end: the selection goes with the program.
    ~DataControl()
    {
        // The protocol objects belong to the connection's thread, so they are destroyed there. The
        // work queues behind offers posted earlier.
        m_connection->run([this] {
            if (m_source)
                zwlr_data_control_source_v1_destroy(m_source);
            if (m_offer)
                zwlr_data_control_offer_v1_destroy(m_offer);
            if (m_device)
                zwlr_data_control_v1_destroy(m_device);
            if (m_manager)
                zwlr_data_control_manager_v1_destroy(m_manager);
            m_connection->flush();
        });
    }

    const std::shared_ptr<WaylandConnection>& connection() const { return m_connection; }

    // In the connection's thread.
    void offer(const QByteArray& text, std::shared_ptr<std::atomic<bool>> watching,
               std::shared_ptr<std::atomic<qint64>> readAt)
    {
        // The device is made on the first offer, and again after onFinished() cleared it. Without
        // a seat or the global the text is dropped silently, as the public offer() does not wait
        // for this.
        if (!m_device && !open())
            return;
        zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(m_manager);
        static const zwlr_data_control_source_v1_listener listener = {&DataControl::onSend, &DataControl::onCancelled};
        zwlr_data_control_source_v1_add_listener(source, &listener, this);
        for (const char* type : kTextTypes)
            zwlr_data_control_source_v1_offer(source, type);
        // The new source becomes the selection before the old one is destroyed, so the clipboard
        // is not empty in between.
        zwlr_data_control_v1_set_selection(m_device, source);
        if (m_source)
            zwlr_data_control_source_v1_destroy(m_source);
        // onSend() and onCancelled() compare against this pointer, so it changes together with the
        // text and the flags that belong to it.
        m_source = source;
        m_text = text;
        m_watching = std::move(watching);
        m_readAt = std::move(readAt);
        m_connection->flush();
    }

private:
    bool open()
    {
        // The protocol gives out a device per seat, so without a seat there is nothing to ask for.
        if (!m_connection->seat())
            return false;
        m_manager = static_cast<zwlr_data_control_manager_v1*>(
            m_connection->bind(&zwlr_data_control_manager_v1_interface, 1));
        if (!m_manager)
            return false;
        m_device = zwlr_data_control_manager_v1_get_data_control(m_manager, m_connection->seat());
        static const zwlr_data_control_v1_listener listener = {&DataControl::onDataOffer, &DataControl::onSelection,
                                                              &DataControl::onFinished};
        zwlr_data_control_v1_add_listener(m_device, &listener, this);
        return true;
    }

    static void onSend(void* data, zwlr_data_control_source_v1* source, const char*, int32_t fd)
    {
        auto* self = static_cast<DataControl*>(data);
        // Closing the descriptor unanswered lets the reader see end of file instead of waiting for
        // data.
        if (source != self->m_source) {
            ::close(fd);
            return;
        }
        // Only the first read while watching is recorded: the exchange succeeds when readAt still
        // holds 0 and otherwise leaves it alone. With reads at 1000 and 1500, 1000 stays.
        qint64 unread = 0;
        if (self->m_readAt && self->m_watching && self->m_watching->load())
            self->m_readAt->compare_exchange_strong(unread, QDateTime::currentMSecsSinceEpoch());
        // The connection gets its own QByteArray, so a paste still being written keeps the old
        // text when m_text changes.
        self->m_connection->writeAndClose(fd, self->m_text);
    }

    static void onCancelled(void* data, zwlr_data_control_source_v1* source)
    {
        auto* self = static_cast<DataControl*>(data);
        // The selection was replaced. Only the current source clears the text; the source itself
        // is destroyed either way, as it can no longer be used.
        if (source == self->m_source) {
            self->m_source = nullptr;
            self->m_text.clear();
        }
        zwlr_data_control_source_v1_destroy(source);
    }

    // The offers of other programs' selections are not read here.
    static void onDataOffer(void* data, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer)
    {
        // Each offer is an object this side has to destroy. Keeping just the latest means that
        // many copies made elsewhere do not pile up.
        auto* self = static_cast<DataControl*>(data);
        if (self->m_offer)
            zwlr_data_control_offer_v1_destroy(self->m_offer);
        self->m_offer = offer;
    }

    static void onSelection(void* data, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* self = static_cast<DataControl*>(data);
        // A null offer means the selection is empty, so the kept offer is stale.
        if (!offer && self->m_offer) {
            zwlr_data_control_offer_v1_destroy(self->m_offer);
            self->m_offer = nullptr;
        }
    }

    static void onFinished(void* data, zwlr_data_control_v1* device)
    {
        auto* self = static_cast<DataControl*>(data);
        zwlr_data_control_v1_destroy(device);
        self->m_device = nullptr;
    }

    std::shared_ptr<WaylandConnection> m_connection;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
    zwlr_data_control_offer_v1* m_offer = nullptr;
    QByteArray m_text;
    std::shared_ptr<std::atomic<bool>> m_watching;
    std::shared_ptr<std::atomic<qint64>> m_readAt;
};

// Null for the whole run when the first call finds no connection or no such protocol: call_once
// does not try again.
DataControl* dataControl()
{
    static std::once_flag once;
    // Holds the connection until the program ends, then lets it go.
    static std::unique_ptr<DataControl> control;
    std::call_once(once, [] {
        std::shared_ptr<WaylandConnection> connection = WaylandConnection::shared();
        if (!connection || !connection->offers(zwlr_data_control_manager_v1_interface.name))
            return;
        control = std::make_unique<DataControl>(std::move(connection));
        QLOG_INFO() << "clipboard: pasted texts are offered to Wayland programs through the data-control protocol";
    });
    return control.get();
}

} // namespace

namespace DesktopClipboard {

bool offer(const QString& text, std::shared_ptr<std::atomic<bool>> watching, std::shared_ptr<std::atomic<qint64>> readAt)
{
    DataControl* control = dataControl();
    if (!control || !control->connection()->alive())
        return false;
    const QByteArray utf8 = text.toUtf8();
    // The true returned below means queued, not that the selection is set. The raw pointer stays
    // good in the posted work because the control lives until the program ends.
    control->connection()->post([control, utf8, watching, readAt] { control->offer(utf8, watching, readAt); });
    return true;
}

} // namespace DesktopClipboard
