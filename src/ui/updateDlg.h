#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "update/check/UpdatePresenter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QThread;
class QWidget;
class PsUpdateDownloader;

// The installation steps that follow an unpacked package; each may be left empty.
struct UpdateInstallers {
    // Puts the updater program in place; false: the client update is not scheduled.
    std::function<bool()> prepareClient;
    // Records the downloaded client version in the configuration.
    std::function<void(const QString& version)> storeClientVersion;
    // Copies the unpacked page bundle into the view folder.
    std::function<void()> installPageBundle;
    // Flashes the unpacked firmware image; may report through setStatusText.
    std::function<void()> flashFirmware;
};

// The frameless dialog that offers an update, downloads the listed packages side by side into one
// progress bar and installs them. Created per check, without parent; runs modally.
class updateDlg : public QDialog, public UpdatePresenter {
    Q_OBJECT
public:
    updateDlg();
    ~updateDlg() override;

    // The "ret" object of the service's answer and the package kinds split from it.
    void setUpdateInfo(const QJsonObject& info, const QStringList& deployment);
    // The window the dialog is centred on when it opens; none: it stays where it is.
    void setCentreWindow(QWidget* window) { m_centreWindow = window; }
    // Folder holding "tupdates/"; the program's folder unless set.
    void setDataDir(const QString& dataDir) { m_dataDir = dataDir; }
    void setInstallers(UpdateInstallers installers) { m_installers = std::move(installers); }
    void setStatusText(const QString& text);

    // True where a press starts dragging the frameless window: anywhere but over a label,
    // button or the progress bar.
    bool isDragArea(const QPoint& pos) const;

    // Top-left corner that centres a dialog of the given size on window.
    static QPoint centredPosition(const QWidget* window, const QSize& size);

    void offerUpdate(const QJsonObject& ret, const QStringList& deployment,
                     std::function<void()> needUpdate) override;
    void showUpToDate() override;

signals:
    void needupdate();

public slots:
    void on_btn_closeSetuper_clicked();
    void on_uninstallButton_clicekd();
    void on_pb_ok_clicked();
    void on_finishPart(qint64 part, qint64 total);
    void on_downLoadFaild();
    void updateNow();
    void on_clientPackageDownLoadFinished(QString version);
    void on_htmlPackageDownLoadFinished(QString version);
    void on_firmPackageDownLoadFinished(QString version);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Download {
        QThread* thread = nullptr;
        PsUpdateDownloader* downloader = nullptr;
    };

    void startDownload(Download& download, const QString& url, const QString& kind,
                       void (updateDlg::*finished)(QString));
    void runCentred();

    const int borderWidth = 10;
    QPushButton* btn_closeSetuper = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* pageFirst = nullptr;
    QLabel* lb_text = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* uninstallButton = nullptr;
    QWidget* pageThird = nullptr;
    QLabel* lb_logo = nullptr;
    QLabel* lb_install = nullptr;
    QProgressBar* pb_install = nullptr;
    QWidget* pageInfo = nullptr;
    QLabel* lb_info = nullptr;
    QPushButton* pb_ok = nullptr;

    QJsonObject updateInfo;
    QStringList deployment;
    Download client;
    Download page;
    Download firmware;

    QPointer<QWidget> m_centreWindow;
    // Cursor offset from the window's corner while dragging.
    std::optional<QPoint> m_dragOffset;
    QString m_dataDir;
    UpdateInstallers m_installers;
};
