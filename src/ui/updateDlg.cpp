/*
 * Implements the update dialog as a stack of three pages: the offer, the download progress and the
 * up-to-date notice. offerUpdate or showUpToDate stores what to show, centres the dialog and runs
 * it modally. The Update button starts one downloader thread per listed package kind. All of them
 * report into the same progress bar, and each kind's finish slot runs its installer hook. A
 * finished client package turns the offer page into a restart prompt whose button emits
 * needupdate, which runs the callback given to offerUpdate.
 */
#include "ui/updateDlg.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>

#include "shell/QuitRequest.h"
#include "update/PsUpdateDownloader.h"

namespace {

// Every page fills the stack exactly (580 by 310) at the stack's origin.
QWidget* makePage(QStackedWidget* stack, const char* name) {
    auto* page = new QWidget(stack);
    page->setObjectName(QLatin1String(name));
    page->setFixedSize(580, 310);
    page->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(page);
    return page;
}

template <typename T>
T* place(T* widget, const char* name, int x, int y) {
    widget->setObjectName(QLatin1String(name));
    widget->move(x, y);
    return widget;
}

}  // namespace

updateDlg::updateDlg() : QDialog(nullptr) {
    setObjectName(QStringLiteral("updateDlg"));
    setFixedSize(600, 380);
    setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    // Frameless and translucent: the background image gives the look, and the mouse handlers below
    // provide dragging.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QStringLiteral(":/pravoni/icon.png")));

    btn_closeSetuper = place(new QPushButton(this), "btn_closeSetuper", 562, 20);
    btn_closeSetuper->setFixedSize(18, 18);
    connect(btn_closeSetuper, &QPushButton::clicked, this, &updateDlg::on_btn_closeSetuper_clicked);

    // The stack starts at y 60, below the close button at y 20, and with x 10 plus width 580 it
    // leaves 10 pixels on each side of the 600-wide dialog.
    stack = new QStackedWidget(this);
    stack->move(10, 60);
    stack->setFixedSize(580, 310);
    stack->setContentsMargins(0, 0, 0, 0);

    pageFirst = makePage(stack, "pageFirst");
    lb_text = place(new QLabel(QStringLiteral("Found the new version,update now?"), pageFirst),
                    "lb_text", 110, 70);
    cancelButton =
        place(new QPushButton(QStringLiteral("cancel"), pageFirst), "cancelButton", 180, 190);
    connect(cancelButton, &QPushButton::clicked, this, &updateDlg::on_btn_closeSetuper_clicked);
    uninstallButton =
        place(new QPushButton(QStringLiteral("Update"), pageFirst), "uninstallButton", 300, 190);
    // This handler is replaced once the client package is ready; see
    // on_clientPackageDownLoadFinished.
    connect(uninstallButton, &QPushButton::clicked, this, &updateDlg::on_uninstallButton_clicekd);

    pageThird = makePage(stack, "pageThird");
    lb_logo = place(new QLabel(pageThird), "lb_logo", 156, 50);
    lb_install = place(new QLabel(QStringLiteral("Downloading package resources。。。"), pageThird),
                       "lb_install", 10, 195);
    lb_install->setFixedWidth(580);
    lb_install->setAlignment(Qt::AlignCenter);
    pb_install = place(new QProgressBar(pageThird), "pb_install", 47, 240);
    pb_install->setRange(0, 100);
    pb_install->setValue(0);

    pageInfo = makePage(stack, "pageInfo");
    lb_info =
        place(new QLabel(QStringLiteral("The current version is the latest version"), pageInfo),
              "lb_info", 110, 70);
    pb_ok = place(new QPushButton(QStringLiteral("confirm"), pageInfo), "pb_ok", 240, 190);
    connect(pb_ok, &QPushButton::clicked, this, &updateDlg::on_pb_ok_clicked);

    stack->setCurrentWidget(pageFirst);
}

updateDlg::~updateDlg() {
    // Downloads that are still running are stopped and end with their threads, which delete
    // themselves; a transfer holds its thread until it sees the interruption.
    for (Download* download : {&client, &page, &firmware}) {
        if (download->downloader)
            download->downloader->deleteLater();
        if (download->thread) {
            // There is no wait here: the dialog can go while the threads finish on their own, each
            // one deleted through the finished connection made in startDownload.
            download->thread->requestInterruption();
            download->thread->quit();
        }
    }
}

void updateDlg::setUpdateInfo(const QJsonObject& info, const QStringList& deployment) {
    updateInfo = info;
    this->deployment = deployment;
}

void updateDlg::setStatusText(const QString& text) {
    lb_install->setText(text);
}

QPoint updateDlg::centredPosition(const QWidget* window, const QSize& size) {
    const QRect rect = window->rect();
    const QPoint origin = window->pos();
    // Centre is the window's position plus the middle of its rect: a window at (100,50) sized
    // 800x600 gives (100+399, 50+299) = (499,349), so a 600x380 dialog goes to (199,159).
    const int centreX = origin.x() + (rect.left() + rect.right()) / 2;
    const int centreY = origin.y() + (rect.top() + rect.bottom()) / 2;
    return QPoint(centreX - size.width() / 2, centreY - size.height() / 2);
}

void updateDlg::offerUpdate(const QJsonObject& ret, const QStringList& deployment,
                            std::function<void()> needUpdate) {
    setUpdateInfo(ret, deployment);
    // needupdate is only emitted from the restart button, after the client package is ready.
    connect(this, &updateDlg::needupdate, this, std::move(needUpdate));
    runCentred();
}

void updateDlg::showUpToDate() {
    stack->setCurrentWidget(pageInfo);
    runCentred();
}

void updateDlg::runCentred() {
    // With no centre window, or one deleted since (the QPointer then reads null), the dialog opens
    // where it is.
    if (m_centreWindow)
        move(centredPosition(m_centreWindow, size()));
    // Blocks in a local event loop until accept or reject, and the downloads report into it
    // meanwhile.
    exec();
}

void updateDlg::on_btn_closeSetuper_clicked() {
    reject();
}

void updateDlg::on_pb_ok_clicked() {
    reject();
}

void updateDlg::on_uninstallButton_clicekd() {
    stack->setCurrentWidget(pageThird);
    pb_install->setTextVisible(true);
    const QString firmwarePackage = updateInfo.value(QLatin1String("firmwarePackage")).toString();
    const QString clientPackage = updateInfo.value(QLatin1String("clientPackage")).toString();
    const QString devicePackage = updateInfo.value(QLatin1String("devicePackage")).toString();
    // Each kind downloads only when the deployment lists it and the answer names its package;
    // "html" takes devicePackage. With nothing matching, the progress page stays at 0.
    if (deployment.contains(QLatin1String("client")) && !clientPackage.isEmpty())
        startDownload(client, clientPackage, QStringLiteral("client"),
                      &updateDlg::on_clientPackageDownLoadFinished);
    if (deployment.contains(QLatin1String("html")) && !devicePackage.isEmpty())
        startDownload(page, devicePackage, QStringLiteral("html"),
                      &updateDlg::on_htmlPackageDownLoadFinished);
    if (deployment.contains(QLatin1String("firmware")) && !firmwarePackage.isEmpty())
        startDownload(firmware, firmwarePackage, QStringLiteral("firmware"),
                      &updateDlg::on_firmPackageDownLoadFinished);
}

void updateDlg::startDownload(Download& download, const QString& url, const QString& kind,
                              void (updateDlg::*finished)(QString)) {
    // The thread has no parent and deletes itself after it finishes.
    download.thread = new QThread();
    connect(download.thread, &QThread::finished, download.thread, &QObject::deleteLater);
    const QString dataDir =
        m_dataDir.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') : m_dataDir;
    download.downloader = new PsUpdateDownloader(download.thread, url, kind, dataDir);
    connect(download.downloader, &PsUpdateDownloader::finishPart, this, &updateDlg::on_finishPart);
    connect(download.downloader, &PsUpdateDownloader::unpressFinished, this, finished);
    connect(download.downloader, &PsUpdateDownloader::downLoadFailed, this,
            &updateDlg::on_downLoadFaild);
    download.thread->start(QThread::InheritPriority);
}

void updateDlg::on_finishPart(qint64 part, qint64 total) {
    // Without a known total there is no percentage to show; the bar keeps its value.
    if (total <= 0)
        return;
    // All downloads write the same bar, so it shows whichever reported last. For example, part
    // 3145728 of total 8388608 gives 37, and qBound keeps a part beyond the total at 100.
    pb_install->setValue(static_cast<int>(qBound(qint64(0), part * 100 / total, qint64(100))));
}

void updateDlg::on_downLoadFaild() {
    lb_install->setText(QStringLiteral("Download failed, please check the network"));
}

void updateDlg::updateNow() {
    emit needupdate();
}

void updateDlg::on_clientPackageDownLoadFinished(QString version) {
    // A missing or failing prepareClient leaves the progress page up, with no restart offer.
    if (!m_installers.prepareClient || !m_installers.prepareClient())
        return;
    lb_text->setText(QStringLiteral("The download is complete,Restart now?"));
    uninstallButton->setText(QStringLiteral("Restart Now"));
    // Drops the Update handler, so the button now only restarts and no longer starts downloads.
    disconnect(uninstallButton, nullptr, this, nullptr);
    connect(uninstallButton, &QPushButton::clicked, this, &updateDlg::updateNow);
    stack->setCurrentWidget(pageFirst);
    if (m_installers.storeClientVersion)
        m_installers.storeClientVersion(version);
}

void updateDlg::on_htmlPackageDownLoadFinished(QString) {
    lb_install->setText(QStringLiteral("Update Complete"));
    if (m_installers.installPageBundle)
        m_installers.installPageBundle();
    // Accepting ends exec; any other download still running is stopped when the dialog is
    // destroyed.
    accept();
}

void updateDlg::on_firmPackageDownLoadFinished(QString) {
    lb_install->setText(QStringLiteral("正在更新固件，请勿插拔鼠标"));
    if (m_installers.flashFirmware)
        m_installers.flashFirmware();
}

void updateDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Stretches the background image over the whole dialog on every paint; the dialog draws
    // nothing else itself.
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/image/background")));
}

bool updateDlg::isDragArea(const QPoint& pos) const {
    const QWidget* under = childAt(pos);
    // Empty space, the stack and a page's own background count as drag areas; any child widget on
    // a page does not.
    return !under || under == stack || under == stack->currentWidget();
}

void updateDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isDragArea(event->position().toPoint())) {
        // Keeps the cursor's offset from the window's corner: a press at global (500,300) with the
        // window at (400,200) keeps (100,100).
        m_dragOffset = event->globalPosition().toPoint() - pos();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void updateDlg::mouseMoveEvent(QMouseEvent* event) {
    // The window moves only during a drag that began in a drag area, and only while the left
    // button is held.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void updateDlg::mouseReleaseEvent(QMouseEvent* event) {
    m_dragOffset.reset();
    QDialog::mouseReleaseEvent(event);
}
