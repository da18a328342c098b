#pragma once

#include "config/language/Languages.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClickableLabel;
class DeviceContext;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

// The left corner of the main window's tab row: the current device's brand
// logo and title. Eleven clicks on the logo show a diagnostic summary.
class WebWinTopLeftPanel : public QWidget
{
    Q_OBJECT

public:
    // What the summary tells of the speech engine a language uses.
    struct EngineInfo
    {
        QString name;
        QString proxyHost; // empty without a proxy
    };
    // Makes the engine of a language setting and describes it; nothing when
    // the setting's engine type has none. Until the engine factory installs
    // one, the summary leaves the engine's pieces out.
    using EngineProbe = std::function<std::optional<EngineInfo>(const Languages::LanguageSetting& setting)>;
    static void setEngineProbe(EngineProbe probe);

    explicit WebWinTopLeftPanel(QWidget* parent = nullptr);
    ~WebWinTopLeftPanel() override;

    // The current device's brand: logo, title, the selected tab's colour and
    // the title colour.
    void setBrand(const QString& image, const QString& title, const QString& tabColor,
                  const QString& titleColor);
    // One click on the logo; from the eleventh on, the summary when a device
    // and its speech language are known.
    void showRunInfo();
    // Clicks since the last summary (shared by all panels).
    static int clickCount();
    static void resetClickCount();

    // The summary text of a device, its speech language and its engine.
    static QString runInfoText(const DeviceContext& device, const Languages::LanguageSetting& setting,
                               const std::optional<EngineInfo>& engine);

    ClickableLabel* logo() const;
    QLabel* titleLabel() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Form
    {
        QVBoxLayout* verticalLayout;
        QSpacerItem* topSpacer;
        QHBoxLayout* horizontalLayout;
        ClickableLabel* lbLogo;
        QLabel* label;
        QSpacerItem* bottomSpacer;
    };
    std::unique_ptr<Form> ui;
};
