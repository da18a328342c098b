/*
 * Runs the speed-test plug-in by hand and shows what it answers. Both button slots take the same
 * path: tester() fetches the plug-in, its result signal is connected, then the request goes out
 * with the text of the form. The answer comes back through onBestServer or onServerUsable, which
 * write it into the form. When the plug-in cannot be loaded, the slot stops after tester() has
 * shown the error.
 */
#include "form/dialog/TesterSpeedDialog.h"

#include "QsLog.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "util/PluginLoader.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>

namespace {

// Hands the widget back with its own type, so it can be created, named and stored in a typed field
// in one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Holds plain pointers; the widgets belong to the dialog, their Qt parent, and are deleted with
// it.
struct TesterSpeedDialog::Form
{
    QPlainTextEdit* teServerList;
    QPushButton* pbChooseServer;
    QLineEdit* leBestServer;
    QLineEdit* leAppServer;
    QPushButton* pbTestServer;
    QLabel* lbResult;

    void setupUi(QDialog* dialog)
    {
        dialog->resize(403, 459);
        dialog->setWindowTitle(TesterSpeedDialog::tr("Dialog"));
        auto* grid = new QGridLayout(dialog);
        grid->addWidget(named(new QLabel(TesterSpeedDialog::tr("服务器列表"), dialog), "label"), 0, 0, 1, 2);
        teServerList = named(new QPlainTextEdit(dialog), "teServerList");
        grid->addWidget(teServerList, 1, 0, 1, 2);
        pbChooseServer = named(new QPushButton(TesterSpeedDialog::tr("测试"), dialog), "pbChooseServer");
        leBestServer = named(new QLineEdit(dialog), "leBestServer");
        grid->addWidget(leBestServer, 2, 0);
        grid->addWidget(pbChooseServer, 2, 1);
        grid->addWidget(named(new QLabel(TesterSpeedDialog::tr("应用服务器"), dialog), "label_2"), 3, 0, 1,
                        2);
        leAppServer = named(new QLineEdit(dialog), "leAppServer");
        pbTestServer = named(new QPushButton(TesterSpeedDialog::tr("测试"), dialog), "pbTestServer");
        grid->addWidget(leAppServer, 4, 0);
        grid->addWidget(pbTestServer, 4, 1);
        lbResult = named(new QLabel(dialog), "lbResult");
        lbResult->setWordWrap(true);
        grid->addWidget(lbResult, 5, 0, 1, 2);
        auto* buttonBox =
            named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog), "buttonBox");
        grid->addWidget(buttonBox, 6, 0, 1, 2);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
};

TesterSpeedDialog::TesterSpeedDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    ui->setupUi(this);
    // Needs the object names from setupUi. onBestServer and onServerUsable have no "on_" prefix,
    // so they are skipped here and connected by hand.
    QMetaObject::connectSlotsByName(this);
    ui->teServerList->setPlainText(Configurations::instance().serverList);
    ui->leAppServer->setText(Configurations::instance().appServer);
}

// Defaulted here, where Form is a complete type, as unique_ptr needs for deleting it.
TesterSpeedDialog::~TesterSpeedDialog() = default;

SpeedTestInterface* TesterSpeedDialog::tester()
{
    try {
        return speedTestLoader().instance;
    } catch (std::exception* e) {
        const QString message = QString::fromUtf8(e->what());
        // Caught by pointer, so it is freed here; the text was copied out first because what() may
        // point into the object.
        delete e;
        QLOG_ERROR() << "TesterSpeedDialog: the speed tester cannot be loaded:" << message;
        ui->lbResult->setText(message);
    }
    return nullptr;
}

void TesterSpeedDialog::on_pbChooseServer_clicked()
{
    SpeedTestInterface* plugin = tester();
    if (!plugin)
        return;
    // Connected before asking: the plug-in may answer at once.
    connect(plugin, &SpeedTestInterface::bestServer, this, &TesterSpeedDialog::onBestServer,
            Qt::UniqueConnection);
    // Only ";" separates hosts, and empty parts are kept: "a;b;" is sent as "a", "b" and "", and
    // an empty box as one empty string.
    plugin->chooseServer(ui->teServerList->toPlainText().split(QLatin1Char(';'), Qt::KeepEmptyParts));
}

void TesterSpeedDialog::onBestServer(QString server)
{
    ui->leBestServer->setText(server);
}

void TesterSpeedDialog::on_pbTestServer_clicked()
{
    SpeedTestInterface* plugin = tester();
    if (!plugin)
        return;
    // The plug-in instance is asked again on later clicks; the unique connection keeps one answer
    // from arriving once per click.
    connect(plugin, &SpeedTestInterface::serverUsable, this, &TesterSpeedDialog::onServerUsable,
            Qt::UniqueConnection);
    plugin->checkServer(ui->leAppServer->text());
}

void TesterSpeedDialog::onServerUsable(bool usable)
{
    // Shares the label with tester(), so an answer replaces an earlier load error.
    ui->lbResult->setText(usable ? QStringLiteral("true") : QStringLiteral("false"));
}
