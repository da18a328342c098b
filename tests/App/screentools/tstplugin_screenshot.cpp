#include "ScreenShotInterface.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <condition_variable>
#include <mutex>

// The screenshot plug-in of the tests: startScreenShot blocks until the test
// releases it, then puts the scripted image on the clipboard (through the GUI
// thread) and reports the scripted code. The test reaches it through its
// invokable methods.
class TestScreenShotPlugin : public ScreenShotInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ScreenShotInterface_iid)
    Q_INTERFACES(ScreenShotInterface)

public:
    void startScreenShot() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_started;
        m_cond.wait(lock, [this] { return m_released > 0; });
        --m_released;
        const QImage image = m_image;
        const int code = m_code;
        lock.unlock();
        QMetaObject::invokeMethod(
            qApp,
            [image] {
                if (!image.isNull())
                    QGuiApplication::clipboard()->setImage(image);
                else
                    QGuiApplication::clipboard()->clear();
            },
            Qt::BlockingQueuedConnection);
        emit finish(code);
    }

    Q_INVOKABLE void script(const QImage& image, int code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_image = image;
        m_code = code;
    }
    // Lets one waiting (or the next) capture end.
    Q_INVOKABLE void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_released;
        }
        m_cond.notify_all();
    }
    Q_INVOKABLE int started()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    QImage m_image;
    int m_code = 0;
    int m_started = 0;
    int m_released = 0;
};

#include "tstplugin_screenshot.moc"
