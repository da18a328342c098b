/*
 * Builds the panel that starts, stops and checks the two local servers, and shows their state in
 * two read-only boxes. A button slot acts on the server through its helper or class and then has
 * the matching refresh method read the state anew. After a start or stop that refresh is delayed
 * by RefreshDelayMs, while the check buttons refresh at once. The button slots are connected by
 * object name, so the form must be built first.
 */
#include "form/dialog/TesterWebServDialog.h"

#include "util/AppHelper.h"
#include "util/RestServerHelper.h"
#include "util/WebServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The name is what ties the button to its slot: "btnOpenServer" leads to on_btnOpenServer_clicked.
void addButton(QGroupBox* box, QGridLayout* grid, const char* name, const QString& label, int row, int column)
{
    auto* b = new QPushButton(label, box);
    b->setObjectName(QLatin1String(name));
    grid->addWidget(b, row, column);
}

// Read-only, because the box displays server state and is rewritten by the refresh methods.
QPlainTextEdit* textBox(QGroupBox* box, const char* name)
{
    auto* t = new QPlainTextEdit(box);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    return t;
}

} // namespace

// Keeps the two boxes that change later; the other widgets are left to their Qt parents, which
// delete them.
struct TesterWebServDialog::Form
{
    QPlainTextEdit* txbWebServer;
    QPlainTextEdit* txbRestServer;

    void setupUi(QDialog* dialog)
    {
        dialog->resize(571, 525);
        dialog->setWindowTitle(TesterWebServDialog::tr("WebServer 检查"));
        auto* layout = new QVBoxLayout(dialog);

        auto* groupBox1 = new QGroupBox(TesterWebServDialog::tr("WebServer操作"), dialog);
        groupBox1->setObjectName(QStringLiteral("groupBox1"));
        groupBox1->setMinimumHeight(150);
        auto* grid1 = new QGridLayout(groupBox1);
        addButton(groupBox1, grid1, "btnOpenHtmlFolder", TesterWebServDialog::tr("打开Html目录"), 0, 0);
        addButton(groupBox1, grid1, "btnOpenServer", TesterWebServDialog::tr("开启WebServer"), 0, 1);
        addButton(groupBox1, grid1, "btnCloseServer", TesterWebServDialog::tr("关闭WebServer"), 0, 2);
        addButton(groupBox1, grid1, "btnCheckServer", TesterWebServDialog::tr("检测WebServer"), 0, 3);
        txbWebServer = textBox(groupBox1, "txbWebServer");
        // Second row, spanning the four columns that the buttons above fill.
        grid1->addWidget(txbWebServer, 1, 0, 1, 4);
        layout->addWidget(groupBox1);

        auto* groupBox2 = new QGroupBox(TesterWebServDialog::tr("RestfulServer操作"), dialog);
        groupBox2->setObjectName(QStringLiteral("groupBox2"));
        groupBox2->setMinimumHeight(150);
        auto* grid2 = new QGridLayout(groupBox2);
        addButton(groupBox2, grid2, "btnOpenRestServer", TesterWebServDialog::tr("开启RestfulServer"), 0, 0);
        addButton(groupBox2, grid2, "btnCheckRestServer", TesterWebServDialog::tr("检测RestfulServer"), 0, 1);
        addButton(groupBox2, grid2, "btnCloseRestServer", TesterWebServDialog::tr("关闭RestfulServer"), 0, 2);
        txbRestServer = textBox(groupBox2, "txbRestServer");
        txbRestServer->setMaximumHeight(80);
        txbRestServer->setFrameShape(QFrame::Box);
        grid2->addWidget(txbRestServer, 1, 0, 1, 3);
        layout->addWidget(groupBox2);

        auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        layout->addWidget(buttonBox);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
};

TesterWebServDialog::TesterWebServDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    // Both refreshes write into boxes that setupUi has just created, so they cannot move above it.
    refreshWebServer();
    refreshRestServer();
}

TesterWebServDialog::~TesterWebServDialog() = default;

// Returns what the last refresh displayed; it does not ask the server again.
QString TesterWebServDialog::webServerText() const
{
    return ui->txbWebServer->toPlainText();
}

QString TesterWebServDialog::restServerText() const
{
    return ui->txbRestServer->toPlainText();
}

// The text shown comes back through the argument of isRunning(), not through its return value.
void TesterWebServDialog::refreshWebServer()
{
    QString output;
    WebServerHelper::instance()->isRunning(output);
    ui->txbWebServer->setPlainText(output);
}

// Unlike the web server, the REST server yields a plain yes or no here, so the text is chosen on
// this side.
void TesterWebServDialog::refreshRestServer()
{
    ui->txbRestServer->setPlainText(Server::RestServer::IsStarted() ? QStringLiteral("Rest服务已开启")
                                                                    : QStringLiteral("Rest服务已关闭"));
}

void TesterWebServDialog::on_btnOpenHtmlFolder_clicked()
{
    AppHelper::openLocalFile(WebServerHelper::pageFolder());
}

void TesterWebServDialog::on_btnOpenServer_clicked()
{
    WebServerHelper::instance()->start();
    // The state is read 500 ms later, to give the start time to take effect. With this as the
    // timer's context, the refresh is dropped if the dialog is destroyed in the meantime.
    QTimer::singleShot(RefreshDelayMs, this, &TesterWebServDialog::refreshWebServer);
}

void TesterWebServDialog::on_btnCloseServer_clicked()
{
    WebServerHelper::instance()->stop();
    // Same delay as after a start: an immediate check could still find the old state.
    QTimer::singleShot(RefreshDelayMs, this, &TesterWebServDialog::refreshWebServer);
}

void TesterWebServDialog::on_btnCheckServer_clicked()
{
    refreshWebServer();
}

void TesterWebServDialog::on_btnOpenRestServer_clicked()
{
    // With a running server the start is skipped, but the refresh below still follows, so the
    // click updates the box either way.
    if (!Server::RestServer::IsStarted())
        RestServerHelper::instance()->start();
    QTimer::singleShot(RefreshDelayMs, this, &TesterWebServDialog::refreshRestServer);
}

void TesterWebServDialog::on_btnCloseRestServer_clicked()
{
    // Called without asking IsStarted first, unlike the start.
    Server::RestServer::Stop();
    QTimer::singleShot(RefreshDelayMs, this, &TesterWebServDialog::refreshRestServer);
}

void TesterWebServDialog::on_btnCheckRestServer_clicked()
{
    refreshRestServer();
}
